#include "platform/desktop/spell_checker/word_scanner.h"

#include <gtest/gtest.h>

#include "common/unicode/utf.h"

namespace layer::desktop {
namespace {

std::vector<std::u16string> wordsOf(std::u16string_view text, size_t from = 0) {
  std::vector<std::u16string> words;
  WordScanner scanner(text, "en_US");
  for (auto word = scanner.firstWordAtOrAfter(from); word; word = scanner.nextWord()) {
    words.emplace_back(text.substr(word->location, word->length));
  }
  return words;
}

TEST(WordScanner, KeepsOnlyRunsOfLetters) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> words;
  } cases[] = {
      {u"Hello, world!", {u"Hello", u"world"}},
      {u"It's 42 or 3.14 or mp3 or 2nd", {u"It's", u"or", u"or", u"or"}},
      {u"see https://example.org/path?q=wrod and www.exmaple.com now", {u"see", u"and", u"now"}},
      {u"mail a.persn@exmaple.org or mailto:x@y, (http://a.b/c).", {u"mail", u"or"}},
      {u"\u00e9t\u00e9 \u00fcber na\u00efve", {u"\u00e9t\u00e9", u"\u00fcber", u"na\u00efve"}},
      {u"\u6f22\u5b57 \u2014 ... ---", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(unicode::utf16ToUtf8(c.text));
    EXPECT_EQ(wordsOf(c.text), c.words);
  }
}

TEST(WordScanner, StartsAtTheFirstWordBeginningAtOrAfterTheOffset) {
  const std::u16string text = u"alpha beta gamma";
  EXPECT_EQ(wordsOf(text, 0), (std::vector<std::u16string>{u"alpha", u"beta", u"gamma"}));
  EXPECT_EQ(wordsOf(text, 6), (std::vector<std::u16string>{u"beta", u"gamma"}));
  EXPECT_EQ(wordsOf(text, 7), (std::vector<std::u16string>{u"gamma"}));  // inside "beta"
  EXPECT_EQ(wordsOf(text, 16), (std::vector<std::u16string>{}));
  EXPECT_EQ(wordsOf(text, 99), (std::vector<std::u16string>{}));
}

TEST(WordScanner, CountsUtf16Units) {
  const std::u16string text = u"\U0001F3B5 tune";  // a note outside the BMP, two units
  WordScanner scanner(text, "en_US");
  EXPECT_EQ(scanner.firstWordAtOrAfter(0), (WordRange{3, 4}));
}

TEST(Address, RecognisesWebAndMailAddresses) {
  for (const char16_t* yes :
       {u"https://x.org", u"ftp://h/p", u"(www.x.org)", u"WWW.X.ORG", u"mailto:a", u"a.b@c.org", u"<a@b.co>"}) {
    EXPECT_TRUE(isAddress(yes)) << unicode::utf16ToUtf8(yes);
  }
  for (const char16_t* no : {u"hello", u"@home", u"a@b", u"a@.b", u"end.", u"www", u"wwwx.org"}) {
    EXPECT_FALSE(isAddress(no)) << unicode::utf16ToUtf8(no);
  }
}

}  // namespace
}  // namespace layer::desktop
