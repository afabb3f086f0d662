// The form of a word that is looked up in a dictionary. Dictionaries list
// their words composed (NFC) and in plain letters, while texts arrive in other
// forms of the same word: decomposed accents ("scho\u0308n", as macOS file
// names and some input methods give them) and the typographic ligatures of
// text copied out of a PDF ("\uFB01nden"). Both are the same word to a
// reader, so both are looked up as the dictionary spells it. Only the
// word's form changes; the caller's offsets still count the original text.
//
//   std::u16string lookUp = dictionaryForm(u"\uFB01nden");  // u"finden"
#pragma once

#include <string>
#include <string_view>

namespace layer::desktop {

// NFC, with the Latin ligatures U+FB00..U+FB06 spelt out in their letters.
// Unpaired surrogates are kept as they are (they match no word).
std::u16string dictionaryForm(std::u16string_view word);

// True when dictionaryForm would give the word back unchanged; quick for the
// common case of a word below U+0300, which no normalisation touches.
bool isDictionaryForm(std::u16string_view word);


}  // namespace layer::desktop
