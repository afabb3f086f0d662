// One loaded Hunspell dictionary, spoken to in UTF-16. Words are converted to
// the dictionary's own encoding (its SET line: UTF-8 or a legacy set such as
// ISO8859-15 or KOI8-R) and suggestions back. Thread-safe: Hunspell and the
// converter are not, so every call holds the dictionary's lock.
//
//   HunspellDictionary dictionary(files);          // throws on a broken pair
//   if (!dictionary.spell(u"colour")) dictionary.suggest(u"colour");
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/spell_checker/dictionary_catalog.h"

struct Hunhandle;
struct UConverter;

namespace layer::desktop {

class HunspellDictionary {
 public:
  // Longest word, in UTF-16 units, that is handed to Hunspell. Hunspell itself
  // gives up on longer words, and its suggestion search grows quickly with the
  // length; a longer run of letters is no word of any language.
  static constexpr size_t kMaxWordUnits = 100;

  // Throws layer::foundation::Exception when the files cannot be read or their
  // encoding is unknown.
  explicit HunspellDictionary(const DictionaryFiles& files);
  ~HunspellDictionary();
  HunspellDictionary(const HunspellDictionary&) = delete;
  HunspellDictionary& operator=(const HunspellDictionary&) = delete;

  const std::string& name() const noexcept { return name_; }

  // False for words longer than kMaxWordUnits and for words that the
  // dictionary's encoding cannot hold (no word of that dictionary has them).
  bool spell(std::u16string_view word);
  // In Hunspell's order; empty for words spell() refuses outright.
  std::vector<std::u16string> suggest(std::u16string_view word);

 private:
  std::optional<std::string> encode(std::u16string_view word);
  std::u16string decode(std::string_view bytes);

  struct HunspellDeleter {
    void operator()(Hunhandle* handle) const noexcept;
  };
  struct ConverterDeleter {
    void operator()(UConverter* converter) const noexcept;
  };

  std::string name_;
  std::mutex mutex_;
  std::unique_ptr<Hunhandle, HunspellDeleter> hunspell_;
  // Null for UTF-8 dictionaries, which need no converter.
  std::unique_ptr<UConverter, ConverterDeleter> converter_;
};

}  // namespace layer::desktop
