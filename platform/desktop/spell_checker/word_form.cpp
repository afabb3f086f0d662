/*
 * Turns a word into the spelling under which dictionaries list it, by replacing ligatures with
 * letters and then composing to NFC. isDictionaryForm answers cheaply whether that work is needed
 * at all. If ICU fails, the word is returned with its ligatures replaced but not composed.
 */
#include "platform/desktop/spell_checker/word_form.h"

#include <unicode/unorm2.h>

namespace layer::desktop {

namespace {

// U+FB00..U+FB06 as their compatibility decompositions give them (U+FB05 is
// long s + t, read as "st").
constexpr const char16_t* kLatinLigatures[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};

std::u16string withoutLigatures(std::u16string_view word) {
  std::u16string plain;
  // A single ligature adds at most two units: U+FB03 becomes "ffi".
  plain.reserve(word.size() + 2);
  for (char16_t unit : word) {
    if (unit >= 0xFB00 && unit <= 0xFB06) {
      plain += kLatinLigatures[unit - 0xFB00];
    } else {
      plain += unit;
    }
  }
  return plain;
}

}  // namespace

bool isDictionaryForm(std::u16string_view word) {
  bool below0300 = true;
  for (char16_t unit : word) {
    // Ligatures need their own test, since NFC leaves them alone and the quick check would accept
    // them.
    if (unit >= 0xFB00 && unit <= 0xFB06) return false;
    below0300 = below0300 && unit < 0x0300;
  }
  if (below0300) return true;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  return U_SUCCESS(status) &&
         unorm2_quickCheck(nfc, word.data(), static_cast<int32_t>(word.size()), &status) == UNORM_YES &&
         U_SUCCESS(status);
}

std::u16string dictionaryForm(std::u16string_view word) {
  std::u16string plain = withoutLigatures(word);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return plain;
  const auto length = static_cast<int32_t>(plain.size());
  // A word such as "finden", changed only by its ligature, needs no composing.
  if (unorm2_quickCheck(nfc, plain.data(), length, &status) == UNORM_YES && U_SUCCESS(status)) return plain;
  std::u16string composed(plain.size() + 8, u'\0');
  for (;;) {
    // ICU calls do nothing when handed a status that already holds an error, so it is cleared
    // before each attempt.
    status = U_ZERO_ERROR;
    const int32_t needed =
        unorm2_normalize(nfc, plain.data(), length, composed.data(), static_cast<int32_t>(composed.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length needed, so the next attempt has room enough.
      composed.resize(static_cast<size_t>(needed));
      continue;
    }
    if (U_FAILURE(status)) return plain;
    composed.resize(static_cast<size_t>(needed));
    break;
  }
  return composed;
}

}  // namespace layer::desktop
