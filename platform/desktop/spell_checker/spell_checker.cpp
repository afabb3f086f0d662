/*
 * Finds misspelt words in UTF-16 text and fetches replacements for them from Hunspell
 * dictionaries. A check tests its offset, picks a dictionary, leases one engine and walks the
 * words that WordScanner yields until one fails. The mutex guards the current language and the map
 * of loaded dictionaries and is released before any spelling work. The pointer obtained under it
 * stays usable afterwards because a map entry, once loaded, is neither replaced nor erased here.
 */
#include "platform/desktop/spell_checker/spell_checker.h"

#include <cstdlib>

#include "platform/desktop/spell_checker/word_scanner.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

constexpr NSRange kNotFound{static_cast<NSUInteger>(NSNotFound), 0};

}  // namespace

// The first variable that is set and not empty decides. "C", "POSIX" or "C.UTF-8" ends the search
// instead of passing on to the next variable, so LC_ALL=C with LANG=de_DE gives "en". An encoding
// suffix stays in the result, as in "de_DE.UTF-8".
std::string localeLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string name(value);
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) break;
    return name;
  }
  return "en";
}

SpellChecker& SpellChecker::shared() {
  // Never destroyed: Java threads may still check spelling while the process exits.
  static SpellChecker* checker = new SpellChecker(DictionaryCatalog::standardFolders(), localeLanguage());
  return *checker;
}

// Tries the given name, then "en", then the first name in the catalog. With an empty catalog the
// language stays empty, which dictionaryFor takes to mean no dictionary. Nothing is loaded yet.
SpellChecker::SpellChecker(const std::vector<std::string>& folders, const std::string& initialLanguage)
    : catalog_(folders) {
  std::optional<DictionaryFiles> initial = catalog_.find(initialLanguage);
  if (!initial) initial = catalog_.find("en");
  if (initial) {
    currentLanguage_ = initial->name;
  } else if (std::vector<std::string> names = catalog_.names(); !names.empty()) {
    currentLanguage_ = names.front();
  }
}

// The caller must hold mutex_. The entry is inserted as null before the load, so a dictionary that
// failed once is found as null later and not tried again.
HunspellDictionary* SpellChecker::load(const DictionaryFiles& files) {
  auto [it, inserted] = loaded_.try_emplace(files.name);
  if (inserted) {
    try {
      it->second = std::make_unique<HunspellDictionary>(files);
    } catch (const foundation::Exception&) {
      // A broken dictionary stays unused; the checker goes on without it.
    }
  }
  return it->second.get();
}

HunspellDictionary* SpellChecker::dictionaryFor(const std::optional<std::string>& language) {
  std::lock_guard lock(mutex_);
  // A requested language that is not in the catalog, or whose dictionary fails to load, falls
  // through to the current language.
  if (language) {
    if (std::optional<DictionaryFiles> files = catalog_.find(*language)) {
      if (HunspellDictionary* dictionary = load(*files)) return dictionary;
    }
  }
  if (currentLanguage_.empty()) return nullptr;
  std::optional<DictionaryFiles> current = catalog_.find(currentLanguage_);
  return current ? load(*current) : nullptr;
}

bool SpellChecker::setLanguage(const std::optional<std::string>& language) {
  if (!language) return false;
  std::lock_guard lock(mutex_);
  std::optional<DictionaryFiles> files = catalog_.find(*language);
  // Loading comes before the assignment, so a failure leaves the current language as it was. The
  // resolved name is stored, not the requested one: "de" may become "de_DE".
  if (!files || load(*files) == nullptr) return false;
  currentLanguage_ = files->name;
  return true;
}

std::string SpellChecker::language() {
  std::lock_guard lock(mutex_);
  return currentLanguage_;
}

NSRange SpellChecker::checkSpelling(std::u16string_view text, NSInteger startingOffset,
                                    const std::optional<std::string>& language, bool wrap, NSInteger documentTag,
                                    NSInteger* wordCount) {
  if (wordCount != nullptr) *wordCount = 0;
  // The sign is tested before the cast, which would turn -1 into a huge offset. An offset equal to
  // the size is valid and simply finds no word.
  if (startingOffset < 0 || static_cast<size_t>(startingOffset) > text.size()) return kNotFound;
  HunspellDictionary* dictionary = dictionaryFor(language);
  if (dictionary == nullptr) return kNotFound;

  const auto start = static_cast<size_t>(startingOffset);
  NSInteger words = 0;
  // One engine for every word of the call: other threads check with others.
  HunspellDictionary::Lease speller = dictionary->lease();
  // Dictionaries list abbreviations with their full stop ("usw.", "etc."),
  // which word boundaries leave outside the word.
  auto spellWithStop = [&](std::u16string_view letters, size_t end) {
    if (speller.spell(letters)) return true;
    // The stop is read from the whole text, because it lies just past the word's own letters.
    return end < text.size() && text[end] == u'.' && speller.spell(std::u16string(letters) + u'.');
  };
  auto spelt = [&](const WordRange& word) {
    const std::u16string_view letters = text.substr(word.location, word.length);
    if (spellWithStop(letters, word.location + word.length)) return true;
    // Word boundaries keep full stops between letters ("e.g", "z.B"); a
    // dictionary that lists no such abbreviation whole may know its parts.
    // Only short parts make an abbreviation: "end.Next" is a missing space.
    if (letters.find(u'.') == std::u16string_view::npos) return false;
    constexpr size_t kLongestAbbreviatedPart = 2;
    // For "z.B" the parts are "z" (0 to 1) and "B" (2 to 3), then begin becomes 4 and the loop
    // ends. The <= lets a trailing stop produce an empty last part, which fails.
    for (size_t begin = 0; begin <= letters.size();) {
      size_t stop = letters.find(u'.', begin);
      if (stop == std::u16string_view::npos) stop = letters.size();
      if (stop == begin || stop - begin > kLongestAbbreviatedPart ||
          !spellWithStop(letters.substr(begin, stop - begin), word.location + stop))
        return false;
      begin = stop + 1;
    }
    return true;
  };
  // The bound applies to where a word starts, not where it ends, so a word reaching across it
  // still belongs to this search. The count includes the misspelt word itself.
  auto search = [&](size_t from, size_t before) -> std::optional<WordRange> {
    WordScanner scanner(text, dictionary->name());
    for (auto word = scanner.firstWordAtOrAfter(from); word && word->location < before; word = scanner.nextWord()) {
      ++words;
      if (!spelt(*word)) return word;
    }
    return std::nullopt;
  };
  std::optional<WordRange> misspelt = search(start, text.size());
  // With start 5 in "The qiuck brown fox", the first search begins at "brown" and the second
  // covers the words starting at 0 and 4, so no word is counted twice.
  if (!misspelt && wrap && start > 0) misspelt = search(0, start);
  if (wordCount != nullptr) *wordCount = words;
  if (!misspelt) return kNotFound;
  return NSRange{misspelt->location, misspelt->length};
}

std::vector<std::u16string> SpellChecker::guesses(NSRange range, std::u16string_view text,
                                                  const std::optional<std::string>& language, NSInteger documentTag) {
  // Subtracting avoids the overflow that location + length could have. The first test must come
  // first, or the subtraction itself would wrap.
  if (range.location > text.size() || range.length > text.size() - range.location) return {};
  HunspellDictionary* dictionary = dictionaryFor(language);
  if (dictionary == nullptr) return {};
  return dictionary->suggest(text.substr(range.location, range.length));
}

}  // namespace layer::desktop
