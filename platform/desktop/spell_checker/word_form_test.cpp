#include "platform/desktop/spell_checker/word_form.h"

#include <gtest/gtest.h>

#include "common/unicode/utf.h"

namespace layer::desktop {
namespace {

TEST(WordForm, ComposesAndSpellsOutLigatures) {
  struct Case {
    std::u16string word;
    std::u16string form;
  } cases[] = {
      {u"sch\u00f6n", u"sch\u00f6n"},
      {u"scho\u0308n", u"sch\u00f6n"},               // decomposed umlaut
      {u"nin\u0303o", u"ni\u00f1o"},                  // decomposed tilde
      {u"\u1e9e", u"\u1e9e"},                         // capital sharp s stays itself
      {u"\ufb01nden", u"finden"},
      {u"e\ufb00et \ufb02eur \ufb03 \ufb04 \ufb06", u"effet fleur ffi ffl st"},
      {u"c\u0153ur", u"c\u0153ur"},                   // a letter of its own, not a typographic ligature
      {u"\u2126", u"\u03a9"},                         // the ohm sign is a capital omega in NFC
      {u"clef\U00010437", u"clef\U00010437"},         // outside the BMP, kept whole
      {std::u16string(u"a\xd800" u"b"), std::u16string(u"a\xd800" u"b")},  // an unpaired surrogate stays
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(unicode::utf16ToUtf8(c.word));
    EXPECT_EQ(dictionaryForm(c.word), c.form);
    EXPECT_EQ(isDictionaryForm(c.word), c.word == c.form);
  }
}

}  // namespace
}  // namespace layer::desktop
