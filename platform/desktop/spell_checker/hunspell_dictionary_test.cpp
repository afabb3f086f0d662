#include "platform/desktop/spell_checker/hunspell_dictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace layer::desktop {
namespace {

using namespace std::chrono_literals;

DictionaryFiles englishFiles() {
  return {"en_US", "/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic"};
}

TEST(HunspellDictionary, APoolGrowsOnlyWhenEveryEngineIsLeasedAndWaitsAtItsLimit) {
  HunspellDictionary dictionary(englishFiles(), 2);
  EXPECT_EQ(dictionary.engineCount(), 1u);
  {
    HunspellDictionary::Lease first = dictionary.lease();
    EXPECT_TRUE(first.spell(u"colour") || first.spell(u"color"));
    EXPECT_EQ(dictionary.engineCount(), 1u);  // one lease needs no second engine
    {
      HunspellDictionary::Lease second = dictionary.lease();
      EXPECT_EQ(dictionary.engineCount(), 2u);
      EXPECT_FALSE(second.spell(u"qiuck"));

      std::atomic<bool> leased{false};
      std::thread third([&] {
        HunspellDictionary::Lease lease = dictionary.lease();
        leased = true;
        EXPECT_TRUE(lease.spell(u"quick"));
      });
      std::this_thread::sleep_for(200ms);
      EXPECT_FALSE(leased.load()) << "a third lease while both engines are leased";
      EXPECT_EQ(dictionary.engineCount(), 2u);
      {
        HunspellDictionary::Lease given = std::move(first);  // the move takes the engine along
      }
      third.join();
      EXPECT_TRUE(leased.load());
    }
  }
  EXPECT_EQ(dictionary.engineCount(), 2u);
  EXPECT_TRUE(dictionary.spell(u"quick"));
}

TEST(HunspellDictionary, ManyThreadsGetWhatOneThreadGets) {
  const std::vector<std::u16string> words = {u"receive", u"recieve", u"quick",   u"qiuck",     u"colour",
                                             u"definately", u"necessary", u"accomodate", u"rhythm", u"wierd"};
  HunspellDictionary dictionary(englishFiles(), 4);
  struct Answer {
    bool spelt;
    std::vector<std::u16string> suggestions;
    bool operator==(const Answer&) const = default;
  };
  std::vector<Answer> expected;
  for (const std::u16string& word : words) expected.push_back({dictionary.spell(word), dictionary.suggest(word)});

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      std::vector<bool> spelt;
      {
        HunspellDictionary::Lease speller = dictionary.lease();
        for (const std::u16string& word : words) spelt.push_back(speller.spell(word));
      }
      for (size_t i = 0; i < words.size(); ++i) {
        const size_t w = (i + static_cast<size_t>(t)) % words.size();
        if (!(Answer{dictionary.spell(words[w]), dictionary.suggest(words[w])} == expected[w])) ++mismatches;
        if (spelt[w] != expected[w].spelt) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_LE(dictionary.engineCount(), 4u);
}

}  // namespace
}  // namespace layer::desktop
