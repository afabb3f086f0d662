/*
 * Runs the checker against real Hunspell dictionaries, a fixture dictionary and dictionaries
 * written to temporary folders. The early tests pin down offsets, wrapping, word counts and the
 * choice of language; a table of texts by language then gives the exact range of the first
 * misspelling. That table is used twice, once with the installed dictionaries and once with German
 * re-encoded. The last two tests share one checker among threads, first comparing with answers
 * computed beforehand, then changing the language during checks. The system dictionaries must be
 * installed under /usr/share/hunspell.
 */
#include "platform/desktop/spell_checker/spell_checker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "common/unicode/utf.h"

namespace layer::desktop {
namespace {

namespace fs = std::filesystem;

// Without LAYER_SOURCE_DIR the path is relative, so the tests must then run from the root of the
// source tree.
std::string fixtureFolder() {
  const char* source = std::getenv("LAYER_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/platform/desktop/spell_checker/testdata";
}

// The system's dictionaries (Debian's en_US and de_DE) and the fixture.
SpellChecker& checker() {
  // Shared by several tests, so none of them may change its language. Tests that call setLanguage
  // build a checker of their own.
  static SpellChecker instance({fixtureFolder(), "/usr/share/hunspell"}, "en_US");
  return instance;
}

NSRange check(std::u16string_view text, NSInteger start, std::optional<std::string> language = std::nullopt,
              bool wrap = false) {
  NSInteger words = -1;
  return checker().checkSpelling(text, start, language, wrap, 0, &words);
}

// Unsigned like NSRange::location, so comparisons do not mix signs.
constexpr NSUInteger kNotFound = static_cast<NSUInteger>(NSNotFound);

// In "The qiuck brown fxo" the word at 4 begins before the start of 5, so "fxo" at 16 is the first
// that counts. In the address row, "wrod" and "exmaple" pass because they stand inside addresses,
// and "mp3" passes because it holds a digit.
TEST(SpellChecker, FindsTheFirstMisspeltWordFromTheStart) {
  struct Case {
    const char16_t* text;
    NSInteger start;
    NSUInteger location;  // kNotFound: none
    NSUInteger length;
  } cases[] = {
      {u"The quick brown fox jumps over the lazy dog.", 0, kNotFound, 0},
      {u"The qiuck brown fox", 0, 4, 5},
      {u"The qiuck brown fxo", 5, 16, 3},  // the earlier one lies before the start
      {u"The qiuck brown fox", 5, kNotFound, 0},
      {u"The qiuck brown fox", 6, kNotFound, 0},  // a word across the start does not count
      {u"Visit https://exmaple.org/wrod or mial@exmaple.org, 42 mp3", 0, kNotFound, 0},
      {u"\U0001F3B5 qiuck", 0, 3, 5},  // a character outside the BMP counts two units
      {u"don't can't won’t", 0, kNotFound, 0},
      {u"", 0, kNotFound, 0},
      {u"fine", 4, kNotFound, 0},
      {u"fine", 5, kNotFound, 0},
      {u"fine", -1, kNotFound, 0},
  };
  for (const Case& c : cases) {
    // Several rows share a text, so the trace names the start offset as well.
    SCOPED_TRACE(unicode::utf16ToUtf8(c.text) + " @" + std::to_string(c.start));
    NSRange range = check(c.text, c.start, "en_US");
    EXPECT_EQ(range.location, c.location);
    EXPECT_EQ(range.length, c.length);
  }
}

// From 5 the search first sees "brown" and "fox", then goes back for words starting before 5 and
// meets "qiuck" at 4. The second text has no error in either pass, so wrapping must end without a
// result.
TEST(SpellChecker, WrapGoesBackToTheBeginning) {
  EXPECT_EQ(check(u"The qiuck brown fox", 5, "en", true).location, 4u);
  EXPECT_EQ(check(u"The quick brown fox", 5, "en", true).location, kNotFound);
}

TEST(SpellChecker, CountsTheWordsItLookedAt) {
  NSInteger words = 0;
  checker().checkSpelling(u"one two thrre four", 0, "en", false, 0, &words);
  // "one", "two" and the misspelt "thrre" are counted; the search stops there and "four" is not
  // reached.
  EXPECT_EQ(words, 3);
}

TEST(SpellChecker, ReportsAVeryLongTokenWithoutHandingItToHunspell) {
  const std::u16string token(10000, u'a');
  const std::u16string text = u"fine " + token + u" words";
  NSRange range = check(text, 0, "en");
  // "fine " takes five units, so the token starts at 5. The range must cover its full length, not
  // a shortened part, and asking for guesses on it must yield an empty list.
  EXPECT_EQ(range.location, 5u);
  EXPECT_EQ(range.length, 10000u);
  EXPECT_TRUE(checker().guesses(range, text, "en", 0).empty());
}

TEST(SpellChecker, GuessesComeInHunspellsOrderAndKeepCharactersBeyondTheBmp) {
  const std::u16string text = u"a recieve b";
  // Location 2 and length 7 select "recieve" from "a recieve b".
  std::vector<std::u16string> guesses = checker().guesses({2, 7}, text, "en_US", 0);
  ASSERT_FALSE(guesses.empty());
  EXPECT_EQ(guesses.front(), u"receive");

  // U+10437 is a surrogate pair, so the word is four letters plus two units, six in all. Counting
  // characters would give 5 and cut the pair in half.
  const std::u16string fixture = u"claf\U00010437";
  EXPECT_EQ(check(fixture, 0, "qaa").location, 0u);
  EXPECT_EQ(check(fixture, 0, "qaa").length, 6u);
  EXPECT_EQ(checker().guesses({0, 6}, fixture, "qaa", 0), (std::vector<std::u16string>{u"clef\U00010437"}));
  EXPECT_EQ(check(u"clef\U00010437", 0, "qaa").location, kNotFound);
}

TEST(SpellChecker, GuessesForARangeOutsideTheTextAreEmpty) {
  // Location 3 equals the text's size and is accepted by itself, but no units remain there for a
  // length of 9. The second range is what a check without a finding returns, so passing that
  // straight on must give no guesses.
  EXPECT_TRUE(checker().guesses({3, 9}, u"abc", "en", 0).empty());
  EXPECT_TRUE(checker().guesses({kNotFound, 0}, u"abc", "en", 0).empty());
}

// Uses its own checker because it changes the current language. The German sentence tells which
// dictionary answered: English reports a word in it, German reports none.
TEST(SpellChecker, LanguagePerCallAndCurrentLanguage) {
  SpellChecker local({"/usr/share/hunspell"}, "en_US");
  const std::u16string german = u"Das Wetter ist heute schön";
  EXPECT_NE(local.checkSpelling(german, 0, std::nullopt, false, 0, nullptr).location, kNotFound);
  EXPECT_EQ(local.checkSpelling(german, 0, "de-AT", false, 0, nullptr).location, kNotFound);
  EXPECT_EQ(local.language(), "en_US");  // a language for one call changes nothing

  EXPECT_TRUE(local.setLanguage("de"));
  EXPECT_EQ(local.language(), "de_DE");
  EXPECT_EQ(local.checkSpelling(german, 0, std::nullopt, false, 0, nullptr).location, kNotFound);
  // A language without a dictionary falls back to the current one.
  EXPECT_EQ(local.checkSpelling(german, 0, "xx", false, 0, nullptr).location, kNotFound);

  // Both refusals must leave German in place: an unknown name and a missing one.
  EXPECT_FALSE(local.setLanguage("xx"));
  EXPECT_FALSE(local.setLanguage(std::nullopt));
  EXPECT_EQ(local.language(), "de_DE");
}

// "xx_YY" matches nothing and ends at the English dictionary, while "de_DE.UTF-8" must resolve
// despite its encoding suffix. With a folder that does not exist the language is empty, and even
// "qiuck" goes unreported because there is no dictionary to judge it.
TEST(SpellChecker, InitialLanguageFallsBackToEnglish) {
  EXPECT_EQ(SpellChecker({"/usr/share/hunspell"}, "xx_YY").language(), "en_US");
  EXPECT_EQ(SpellChecker({"/usr/share/hunspell"}, "de_DE.UTF-8").language(), "de_DE");
  SpellChecker none({"/nonexistent"}, "en");
  EXPECT_EQ(none.language(), "");
  EXPECT_EQ(none.checkSpelling(u"qiuck", 0, std::nullopt, false, 0, nullptr).location, kNotFound);
  EXPECT_TRUE(none.guesses({0, 5}, u"qiuck", std::nullopt, 0).empty());
}

TEST(SpellChecker, SpeaksALegacyEncodedDictionary) {
  // "šokk" and "žürii" in ISO-8859-15, where š is 0xA8 and ž is 0xB8.
  std::string pattern = (fs::temp_directory_path() / "legacy.XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  const fs::path folder = mkdtemp(pattern.data());
  // Each stream is a temporary that closes at the end of its statement, so the file is complete
  // before the checker opens it. The SET line tells Hunspell the encoding of both files.
  std::ofstream(folder / "qab.aff", std::ios::binary) << "SET ISO8859-15\nTRY abcdefghijklmnopqrstuvwxyz\xA8\xB8\xFC\n";
  // The leading 2 is the word count that a .dic file begins with. A hex escape ends at the first
  // character that is no hex digit, so \xA8okk is one byte followed by "okk".
  std::ofstream(folder / "qab.dic", std::ios::binary) << "2\n\xA8okk\n\xB8\xFCrii\n";
  SpellChecker legacy({folder.string()}, "qab");

  EXPECT_EQ(legacy.checkSpelling(u"\u0161okk \u017e\u00fcrii", 0, std::nullopt, false, 0, nullptr).location, kNotFound);
  NSRange wrong = legacy.checkSpelling(u"\u017eurii", 0, std::nullopt, false, 0, nullptr);
  EXPECT_EQ(wrong.location, 0u);
  // The guess differs from the text by one letter, and must come back converted from ISO-8859-15
  // to UTF-16.
  EXPECT_EQ(legacy.guesses(wrong, u"\u017eurii", std::nullopt, 0), (std::vector<std::u16string>{u"\u017e\u00fcrii"}));
  // A letter the encoding cannot hold makes a word misspelt, never a different word.
  EXPECT_EQ(legacy.checkSpelling(u"\u0161okk\u0101", 0, std::nullopt, false, 0, nullptr).location, 0u);
  // Reached only when no exception cuts the test short; the EXPECT checks above let it run on
  // after a failure.
  fs::remove_all(folder);
}

// Texts people write in the languages of Debian's dictionaries, and where the
// first misspelt word of each lies, in UTF-16 units.
struct LanguageCase {
  const char* language;
  std::u16string text;
  NSUInteger location;  // kNotFound: none
  NSUInteger length;
};

std::vector<LanguageCase> languageCases() {
  return {
      {"de_DE", u"Die Stra\u00dfe ist gro\u00df, GR\u00dcSSE, STRASSE", kNotFound, 0},
      {"de_DE", u"Die Donaudampfschifffahrtsgesellschaft hat einen Haust\u00fcrschl\u00fcssel", kNotFound, 0},
      {"de_DE", u"Wir \ufb01nden es scho\u0308n, usw. z.B. so", kNotFound, 0},
      // The dictionary lists no word with an apostrophe; both apostrophes give the same range.
      {"de_DE", u"Das geht's", 4, 6},
      {"de_DE", u"Das geht\u2019s", 4, 6},
      {"de_DE", u"Die Donaudampfschiffahrtsgesellschaft", 4, 33},  // the compound in its old spelling
      {"de_DE", u"\U0001D11E Noten und Hausttür", 13, 8},
      {"de_DE", u"Gr\u00fc\u00dfe aus \u041c\u043e\u0441\u043a\u0432\u0430", 10, 6},  // Cyrillic is no German word
      {"de_DE", u"\u6771\u4eac ist gro\u00df und \U0001F3B5 Strase", 19, 6},
      {"fr", u"\u00ab\u202fl\u2019homme\u202f\u00bb et l'homme, aujourd\u2019hui qu'il \ufb01nit son \u0153uvre\u202f!",
       kNotFound, 0},
      {"fr", u"Le c\u0153ur de la cafe\u0301, c.-\u00e0-d. l\u2019\u00e9t\u00e9", kNotFound, 0},
      {"fr", u"\u00ab\u202fl'hoomme\u202f\u00bb", 2, 8},
      {"fr", u"\U0001F3B5 Le coeur", 6, 5},  // French writes the ligature
      {"es_ES", u"El ni\u00f1o y la cig\u00fce\u00f1a cantan una canci\u00f3n. \u00bfQu\u00e9 tal?", kNotFound, 0},
      {"es_ES", u"El nin\u0303o y el \ufb01n", kNotFound, 0},
      {"es_ES", u"\U0001F3B5\U0001F3B5 una cancion", 9, 7},
      {"en_US", u"Don\u2019t find it odd, don't, e.g. etc. or fine.", kNotFound, 0},
      {"en_US", u"\U0001F3B5 The \ufb01ne qiuck.", 11, 5},
      {"en_US", u"i.e. this, e.g. that", kNotFound, 0},
      {"en_US", u"e.g. qiuck.fox", 5, 9},
      {"en_US", u"the end.Next one", 4, 8},
      {"en_US", u"The qiuck. And usw.", 4, 5},
  };
}

void expectLanguageCases(SpellChecker& checker, const std::vector<LanguageCase>& cases) {
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + unicode::utf16ToUtf8(c.text));
    // The language goes with each call, so the checker's current language does not decide the
    // result.
    NSRange range = checker.checkSpelling(c.text, 0, c.language, false, 0, nullptr);
    EXPECT_EQ(range.location, c.location);
    EXPECT_EQ(range.length, c.length);
  }
}

TEST(SpellChecker, DictionariesPeopleUse) {
  SpellChecker local({"/usr/share/hunspell"}, "en_US");
  expectLanguageCases(local, languageCases());
}

// The guesses for a misspelt word of each language, found where the check put
// it. Hunspell bounds its search for guesses by processor time; under an
// emulator that time runs out early and fewer guesses come, so there each one
// is only checked to be a word of the language.
TEST(SpellChecker, GuessesInEachLanguageReplaceTheMisspeltRange) {
  SpellChecker local({"/usr/share/hunspell"}, "en_US");
  // Any value of the variable counts, even an empty one, since only its presence is tested.
  const bool timeRunsSlow = std::getenv("LAYER_UNDER_EMULATOR") != nullptr;
  struct Case {
    const char* language;
    std::u16string text;
    std::u16string expected;  // among the guesses
  } cases[] = {
      {"de_DE", u"\U0001D11E Noten und Hausttür", u"Haustür"},
      {"de_DE", u"Ein Fu\u00df und die Strase", u"Stra\u00dfe"},
      {"fr", u"\u00ab\u202fl'hoomme\u202f\u00bb", u"l\u2019homme"},  // the dictionary writes the typographic apostrophe
      {"fr", u"\U0001F3B5 Le coeur", u"c\u0153ur"},
      {"es_ES", u"\U0001F3B5\U0001F3B5 una cancion", u"canci\u00f3n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + unicode::utf16ToUtf8(c.text));
    NSRange range = local.checkSpelling(c.text, 0, c.language, false, 0, nullptr);
    // Must be fatal: with a location of kNotFound the substr calls below would throw.
    ASSERT_NE(range.location, kNotFound);
    std::vector<std::u16string> guesses = local.guesses(range, c.text, c.language, 0);
    // Collected for the failure message, so that it shows what Hunspell offered instead.
    std::string all;
    for (const std::u16string& guess : guesses) all += unicode::utf16ToUtf8(guess) + ", ";
    if (!timeRunsSlow) {
      EXPECT_NE(std::find(guesses.begin(), guesses.end(), c.expected), guesses.end()) << all;
      continue;
    }
    ASSERT_FALSE(guesses.empty());
    for (const std::u16string& guess : guesses) {
      // Puts the guess in place of the misspelt range and checks the whole text again, which also
      // proves that the range covers exactly the word to replace.
      const std::u16string corrected = c.text.substr(0, range.location) + guess +
                                       c.text.substr(range.location + range.length);
      const NSRange after = local.checkSpelling(corrected, 0, c.language, false, 0, nullptr);
      // A misspelling further on is acceptable; one that starts before the end of the inserted
      // guess means the guess is no word of the language.
      EXPECT_TRUE(after.location == kNotFound || after.location >= range.location + guess.size()) << all;
    }
  }
}

// Debian's German dictionary converted to ISO-8859-1, the encoding that many
// dictionaries still declare: the same texts give the same answers.
TEST(SpellChecker, AGermanDictionaryInLatin1AnswersAsTheUtf8One) {
  std::string pattern = (fs::temp_directory_path() / "latin1.XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  for (const char* extension : {".aff", ".dic"}) {
    std::ifstream in(std::string("/usr/share/hunspell/de_DE") + extension, std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, so this also stops the test when the
    // dictionary is not installed.
    ASSERT_FALSE(utf8.empty());
    if (std::string(extension) == ".aff") {
      const size_t set = utf8.find("SET UTF-8");
      ASSERT_NE(set, std::string::npos);
      // The 9 is the length of "SET UTF-8". Without this change Hunspell would read the Latin-1
      // bytes as UTF-8.
      utf8.replace(set, 9, "SET ISO8859-1");
    }
    std::string latin1;
    for (char16_t c : unicode::utf8ToUtf16(utf8)) {
      // The values of ISO-8859-1 are the first 256 code points, so a unit up to 0xFF becomes its
      // byte by a plain cast. A larger one would lose its high bits without notice, hence the
      // fatal check.
      ASSERT_LE(c, 0xFFu) << "not in ISO-8859-1";
      latin1 += static_cast<char>(c);
    }
    std::ofstream(folder / (std::string("de_DE") + extension), std::ios::binary) << latin1;
  }
  SpellChecker legacy({folder.string()}, "de_DE");
  std::vector<LanguageCase> german;
  for (const LanguageCase& c : languageCases()) {
    // The German rows include Cyrillic and Chinese text, which this encoding cannot hold, and must
    // still give the same ranges.
    if (std::string(c.language) == "de_DE") german.push_back(c);
  }
  expectLanguageCases(legacy, german);
  const std::u16string text = u"Ein Fu\u00df und die Strase";
  std::vector<std::u16string> guesses = legacy.guesses({16, 6}, text, std::nullopt, 0);
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), u"Stra\u00dfe"), guesses.end());
  fs::remove_all(folder);
}

TEST(SpellChecker, ManyThreadsGetWhatOneThreadGets) {
  SpellChecker local({fixtureFolder(), "/usr/share/hunspell"}, "en_US");
  struct Request {
    std::u16string text;
    std::optional<std::string> language;
  };
  const std::vector<Request> requests = {
      {u"The qiuck brown fox jumps ovre the lazy dog, recieve it", "en_US"},
      {u"Das Wetter ist heute schön, aber der Wnid ist kalt", "de_DE"},
      {u"music claf\U00010437 \U00010437music", "qaa"},
      {u"Teh quick brown fox", std::nullopt},  // the current language, which no thread changes here
  };
  // Two answers are equal when the ranges and the guesses agree, order included.
  struct Answer {
    std::vector<std::pair<NSUInteger, NSUInteger>> misspelt;
    std::vector<std::vector<std::u16string>> guesses;
    bool operator==(const Answer&) const = default;
  };
  auto answer = [&local](const Request& request) {
    Answer result;
    // Goes on from the end of each reported word: "qiuck" at 4 with length 5 gives 9 as the next
    // start. A misspelt word at the very end makes start equal to the text's size, which is still
    // a valid offset and ends the loop.
    for (NSInteger start = 0;;) {
      NSRange range = local.checkSpelling(request.text, start, request.language, false, 0, nullptr);
      if (range.location == kNotFound) break;
      result.misspelt.emplace_back(range.location, range.length);
      result.guesses.push_back(local.guesses(range, request.text, request.language, 0));
      start = static_cast<NSInteger>(range.location + range.length);
    }
    return result;
  };
  // Computed on one thread before the others start, as the reference for them. This also loads the
  // dictionaries, so the threads compete for engines rather than for the first load.
  std::vector<Answer> expected;
  for (const Request& request : requests) expected.push_back(answer(request));
  // Guards against a hollow success: if nothing were reported, empty answers would agree on every
  // thread.
  ASSERT_EQ(expected[0].misspelt.size(), 3u);
  ASSERT_EQ(expected[1].misspelt.size(), 1u);
  ASSERT_EQ(expected[2].misspelt.size(), 1u);

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 16; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 10; ++round) {
        // Thread 0 starts with request 0, thread 1 with request 1 and so on. With four requests
        // and 16 threads, four threads begin on the same one, and each thread moves through the
        // rest in turn.
        const size_t r = (t + round) % requests.size();
        if (!(answer(requests[r]) == expected[r])) ++mismatches;
        // Requests that name a language must not change the current one, seen from any thread.
        if (local.language() != "en_US") ++mismatches;
        if (local.availableLanguages().empty()) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// One thread switches between German and English while eight others check. Calls that name their
// language must give the same answer throughout.
TEST(SpellChecker, LanguageChangesRaceChecksWithoutHarm) {
  SpellChecker local({"/usr/share/hunspell"}, "en_US");
  const std::u16string english = u"The qiuck brown fox";
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (int i = 0; !done.load(); ++i) {
      local.setLanguage(i % 2 == 0 ? "de" : "en");
      // No other thread sets the language, so it must be one of the two complete names and never a
      // half-written string.
      const std::string current = local.language();
      EXPECT_TRUE(current == "de_DE" || current == "en_US") << current;
    }
  });
  std::vector<std::thread> checkers;
  for (int t = 0; t < 8; ++t) {
    checkers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // A language for the call: the current one, whatever it is now, does not matter.
        EXPECT_EQ(local.checkSpelling(english, 0, "en_US", false, 0, nullptr).location, 4u);
        // The result depends on the language current at that moment, so it is not compared; the
        // call is there to run alongside the switches.
        local.checkSpelling(english, 0, std::nullopt, false, 0, nullptr);
      }
    });
  }
  for (std::thread& thread : checkers) thread.join();
  // Set after the checkers have been joined, so the switching lasts as long as their checks. The
  // switcher can be joined only once it sees the flag.
  done = true;
  switcher.join();
}

}  // namespace
}  // namespace layer::desktop
