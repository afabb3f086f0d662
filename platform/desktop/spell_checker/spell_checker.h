// The process-wide spell checker, on the Hunspell dictionaries installed on
// the system. Texts are UTF-16 and every offset and length counts UTF-16 units,
// so positions agree one to one with a Java string.
//
//   SpellChecker& checker = SpellChecker::shared();
//   NSInteger words = 0;
//   NSRange bad = checker.checkSpelling(text, 0, std::nullopt, false, 0, &words);
//   if (bad.location != NSNotFound) checker.guesses(bad, text, std::nullopt, 0);
//
// Language names are taken as the desktop spells them ("en_US", "en", "de-AT")
// and resolved to the best installed dictionary (DictionaryCatalog::find). No
// language means the checker's current one: initially the user's locale
// (LC_ALL, LC_MESSAGES, LANG), else English. Dictionaries are loaded on first
// use and kept for the life of the checker. All members are thread-safe, and
// checks and guesses on several threads run at once, each with an engine of
// the dictionary's pool (HunspellDictionary).
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/spell_checker/dictionary_catalog.h"
#include "platform/desktop/spell_checker/hunspell_dictionary.h"

typedef long NSInteger;
typedef unsigned long NSUInteger;

// "Not found", the largest signed integer, as a range location.
inline constexpr NSInteger NSNotFound = LONG_MAX;

struct NSRange {
  NSUInteger location;
  NSUInteger length;
};

namespace layer::desktop {

class SpellChecker {
 public:
  static SpellChecker& shared();

  // A checker over the given dictionary folders (tests); shared() uses
  // DictionaryCatalog::standardFolders() and the locale.
  SpellChecker(const std::vector<std::string>& folders, const std::string& initialLanguage);

  // The range of the first misspelt word that starts at or after
  // startingOffset, or {NSNotFound, 0}. With wrap, the search goes on from the
  // text's beginning up to startingOffset. A language for this call only;
  // without one, or with one that has no dictionary, the current language.
  // A word followed by a full stop is also looked up with it, as
  // dictionaries list abbreviations ("usw."), and a word with full stops
  // inside ("e.g") passes when each of its parts does.
  // wordCount, when given, receives the number of words looked at. The
  // document tag is accepted for the platform's signature; there are no
  // per-document ignore lists.
  NSRange checkSpelling(std::u16string_view text, NSInteger startingOffset, const std::optional<std::string>& language,
                        bool wrap, NSInteger documentTag, NSInteger* wordCount);

  // Suggestions for the text in range, in Hunspell's order; empty when the
  // range lies outside the text or there is no dictionary.
  std::vector<std::u16string> guesses(NSRange range, std::u16string_view text,
                                      const std::optional<std::string>& language, NSInteger documentTag);

  // Makes the best dictionary for the name the current language. False, and
  // nothing changes, when no dictionary serves it; no language is ignored.
  bool setLanguage(const std::optional<std::string>& language);
  // The current dictionary's name ("en_US"), empty when none is installed.
  std::string language();

  // Names of the installed dictionaries.
  std::vector<std::string> availableLanguages() const { return catalog_.names(); }

 private:
  // The dictionary for a name (loaded once and kept), or the current one.
  HunspellDictionary* dictionaryFor(const std::optional<std::string>& language);
  HunspellDictionary* load(const DictionaryFiles& files);

  DictionaryCatalog catalog_;
  std::mutex mutex_;
  std::string currentLanguage_;
  // Keyed by dictionary name; a null entry remembers a dictionary that failed to load.
  std::map<std::string, std::unique_ptr<HunspellDictionary>> loaded_;
};

// The language the user's locale names, or "en".
std::string localeLanguage();

}  // namespace layer::desktop
