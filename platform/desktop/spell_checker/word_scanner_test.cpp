/*
 * Checks WordScanner and isAddress against texts whose words are known beforehand. Most scanner
 * cases go through wordsOf, which drains a scanner into a list of strings. The cases that care
 * about positions drive a scanner directly and compare WordRange values, since equal strings would
 * not reveal a wrong offset. The address test calls isAddress on single chunks, without a scanner.
 */
#include "platform/desktop/spell_checker/word_scanner.h"

#include <gtest/gtest.h>

#include "common/unicode/utf.h"

namespace layer::desktop {
namespace {

// Collects the words in the order the scanner gives them, beginning at `from`. Each word is copied
// out of the view, so the list stays valid after the scanner and the text are gone.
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
      // Apostrophes and full stops inside a word keep it whole; hyphens part it.
      {u"l'homme l\u2019homme aujourd\u2019hui 'quoted'", {u"l'homme", u"l\u2019homme", u"aujourd\u2019hui", u"quoted"}},
      {u"E-Mail-Adresse usw. z.B. geht's", {u"E", u"Mail", u"Adresse", u"usw", u"z.B", u"geht's"}},
      // French spacing: narrow no-break spaces inside guillemets and before "!", no-break spaces elsewhere.
      {u"\u00ab\u202fBonjour\u202f\u00bb, dit-il\u202f! Vraiment\u00a0?", {u"Bonjour", u"dit", u"il", u"Vraiment"}},
      {u"a\u202f\u202fb \u202f", {u"a", u"b"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    // Names the text in a failure message, because all cases share one EXPECT_EQ line.
    SCOPED_TRACE(unicode::utf16ToUtf8(c.text));
    EXPECT_EQ(wordsOf(c.text), c.words);
  }
}

TEST(WordScanner, StartsAtTheFirstWordBeginningAtOrAfterTheOffset) {
  const std::u16string text = u"alpha beta gamma";
  EXPECT_EQ(wordsOf(text, 0), (std::vector<std::u16string>{u"alpha", u"beta", u"gamma"}));
  EXPECT_EQ(wordsOf(text, 6), (std::vector<std::u16string>{u"beta", u"gamma"}));
  EXPECT_EQ(wordsOf(text, 7), (std::vector<std::u16string>{u"gamma"}));  // inside "beta"
  // 16 is the length of the text and 99 lies beyond it; both must end the scan at once rather than
  // fail.
  EXPECT_EQ(wordsOf(text, 16), (std::vector<std::u16string>{}));
  EXPECT_EQ(wordsOf(text, 99), (std::vector<std::u16string>{}));
}

TEST(WordScanner, StartsInsideASegmentThatSpacesCut) {
  // ICU's segment here is "\u202fBonjour\u202f" from 1 to 10.
  const std::u16string text = u"\u00ab\u202fBonjour\u202f\u00bb fin";
  WordScanner scanner(text, "fr");
  // Offset 1 is the space that opens the segment, so the word is found one unit later. Asking
  // again from 2 must return the same word, which shows that each call starts afresh and does not
  // go on from the last result.
  EXPECT_EQ(scanner.firstWordAtOrAfter(1), (WordRange{2, 7}));
  EXPECT_EQ(scanner.firstWordAtOrAfter(2), (WordRange{2, 7}));
  // Offset 3 is inside "Bonjour", so the rest of that segment must not come out as "onjour"; the
  // next word is "fin" at 12.
  EXPECT_EQ(scanner.firstWordAtOrAfter(3), (WordRange{12, 3}));
  EXPECT_EQ(scanner.nextWord(), std::nullopt);
}

TEST(WordScanner, CountsUtf16Units) {
  const std::u16string text = u"\U0001F3B5 tune";  // a note outside the BMP, two units
  WordScanner scanner(text, "en_US");
  EXPECT_EQ(scanner.firstWordAtOrAfter(0), (WordRange{3, 4}));

  // Latin, Cyrillic, ideographs (passed over), Greek, a letter outside the BMP.
  const std::u16string mixed = u"\U0001D11E Wetter \u041c\u043e\u0441\u043a\u0432\u0430 \u6771\u4eac "
                               u"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9 clef\U00010437 \U00010437x";
  std::vector<WordRange> ranges;
  WordScanner words(mixed, "de_DE");
  for (auto word = words.firstWordAtOrAfter(0); word; word = words.nextWord()) ranges.push_back(*word);
  // The clef sign takes units 0 and 1 and a space unit 2, so "Wetter" starts at 3. The fourth word
  // is four Latin letters plus one two-unit letter, hence length 6; the last is a two-unit letter
  // plus "x", hence 3.
  EXPECT_EQ(ranges, (std::vector<WordRange>{{3, 6}, {10, 6}, {20, 6}, {27, 6}, {34, 3}}));
}

TEST(Address, RecognisesWebAndMailAddresses) {
  for (const char16_t* yes :
       {u"https://x.org", u"ftp://h/p", u"(www.x.org)", u"WWW.X.ORG", u"mailto:a", u"a.b@c.org", u"<a@b.co>"}) {
    EXPECT_TRUE(isAddress(yes)) << unicode::utf16ToUtf8(yes);
  }
  // The near misses: a domain without a dot, a dot straight after the "@", nothing before the "@",
  // and "www" without its own dot.
  for (const char16_t* no : {u"hello", u"@home", u"a@b", u"a@.b", u"end.", u"www", u"wwwx.org"}) {
    EXPECT_FALSE(isAddress(no)) << unicode::utf16ToUtf8(no);
  }
}

}  // namespace
}  // namespace layer::desktop
