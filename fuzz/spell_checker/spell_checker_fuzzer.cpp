// Spell checking arbitrary UTF-16 text (unpaired surrogates, controls, any
// plane) from any offset, in dictionaries of both encodings, and asking for
// guesses where a misspelt word is found. Input: byte 0 picks the language
// and whether to wrap and to ask for guesses, byte 1 the start offset (as a
// fraction of the text), the rest is the text as little-endian UTF-16 units.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop/spell_checker/spell_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static layer::desktop::SpellChecker* checker =
      new layer::desktop::SpellChecker({SPELL_CHECKER_FIXTURES, "/usr/share/hunspell", "/usr/share/myspell"}, "en_US");
  if (size < 2) return 0;
  static const char* const kLanguages[] = {"en_US", "de_DE", "et_EE", "qaa"};
  const std::optional<std::string> language =
      (data[0] & 4) != 0 ? std::nullopt : std::optional<std::string>(kLanguages[data[0] & 3]);
  const bool wrap = (data[0] & 8) != 0;
  const bool askForGuesses = (data[0] & 16) != 0;

  std::u16string text;
  for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const auto start = static_cast<NSInteger>(text.size() * data[1] / 255);

  NSInteger words = 0;
  const NSRange range = checker->checkSpelling(text, start, language, wrap, 0, &words);
  if (range.location == static_cast<NSUInteger>(NSNotFound)) {
    if (range.length != 0) std::abort();
    return 0;
  }
  if (range.length == 0 || range.location + range.length > text.size()) std::abort();
  if (askForGuesses) checker->guesses(range, text, language, 0);
  return 0;
}
