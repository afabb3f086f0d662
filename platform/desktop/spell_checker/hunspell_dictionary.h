// One Hunspell dictionary, spoken to in UTF-16. Words are looked up in the
// form dictionaries list them (composed, ligatures spelt out: word_form.h),
// converted to the dictionary's own encoding (its SET line: UTF-8 or a legacy
// set such as ISO8859-1, ISO8859-15 or KOI8-R), and suggestions converted back.
//
// Thread-safe, and many threads check at once: a Hunspell object (and an ICU
// converter) serves one thread at a time, so the dictionary keeps a small
// pool of engines, each a loaded copy of the dictionary with its converter. A
// caller leases one engine for a run of words and gives it back when the
// lease ends. The pool starts with one engine and loads another only when
// every engine is leased and the pool is below its size limit (a copy of
// en_US costs about 100 ms and 9 MB); otherwise the caller waits for one.
//
// Suggestions run alone. Hunspell bounds its suggestion search by the
// process's CPU time (clock()), so a search made while other threads keep
// Hunspell busy gives up sooner and suggests less than the same search on one
// thread. A suggestion therefore waits for the checks under way in the whole
// process (of every dictionary), keeps new ones waiting, and runs with no
// other Hunspell call beside it: checks scale with threads, and suggestions
// stay what one thread gets.
//
//   HunspellDictionary dictionary(files);          // throws on a broken pair
//   bool fine = dictionary.lease().spell(u"colour");
//   if (!fine) dictionary.suggest(u"colour");
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/spell_checker/dictionary_catalog.h"

namespace layer::desktop {

class HunspellDictionary {
  struct Engine;

 public:
  // Longest word, in UTF-16 units, that is handed to Hunspell. Hunspell itself
  // gives up on longer words, and its suggestion search grows quickly with the
  // length; a longer run of letters is no word of any language.
  static constexpr size_t kMaxWordUnits = 100;

  // The pool's size limit when none is given: one engine per core, at most 8.
  static size_t defaultMaxEngines();

  // Loads the first engine. Throws layer::foundation::Exception when the
  // files cannot be read or their encoding is unknown.
  explicit HunspellDictionary(const DictionaryFiles& files, size_t maxEngines = defaultMaxEngines());
  ~HunspellDictionary();
  HunspellDictionary(const HunspellDictionary&) = delete;
  HunspellDictionary& operator=(const HunspellDictionary&) = delete;

  const std::string& name() const noexcept { return files_.name; }

  // One engine, for the calling thread alone until the lease is destroyed.
  // While a thread holds a lease it must not ask for suggestions, which wait
  // for every lease to end.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : owner_(other.owner_), engine_(other.engine_) { other.engine_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    // False for words longer than kMaxWordUnits and for words that the
    // dictionary's encoding cannot hold (no word of that dictionary has them).
    bool spell(std::u16string_view word);

   private:
    friend class HunspellDictionary;
    Lease(HunspellDictionary* owner, Engine* engine) : owner_(owner), engine_(engine) {}
    HunspellDictionary* owner_;
    Engine* engine_;
  };

  // Waits while a suggestion runs, and while every engine is leased and the
  // pool cannot grow.
  Lease lease();

  // One word with an engine leased for it alone.
  bool spell(std::u16string_view word) { return lease().spell(word); }
  // In Hunspell's order; empty for words spell() refuses outright. Runs alone
  // in the process (see above).
  std::vector<std::u16string> suggest(std::u16string_view word);

  // Engines loaded so far, leased or not.
  size_t engineCount();

 private:
  Engine* takeEngine();
  void giveBack(Engine* engine);

  const DictionaryFiles files_;
  std::mutex mutex_;
  std::condition_variable engineReturned_;
  size_t maxEngines_;                            // lowered when a copy fails to load
  std::vector<std::unique_ptr<Engine>> engines_;  // every engine loaded, leased or not
  std::vector<Engine*> idle_;
  size_t loading_ = 0;  // engines being loaded outside the lock
};

}  // namespace layer::desktop
