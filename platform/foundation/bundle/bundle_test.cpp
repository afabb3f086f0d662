/*
 * Checks bundle lookup against real folders made in a temporary directory. The fixture builds an
 * app skeleton and clears the locale variables, and the tests add Info.plist, strings tables and
 * resources before they ask a Bundle for them. Info.plist must be written before the Bundle is
 * made, because the constructor reads it; tables and resources are read on each lookup. The locale
 * is process-wide state: tests that set it leave it set, and the next SetUp() clears it.
 */
#include "platform/foundation/bundle/bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/testing/temporary_directory.h"

namespace fs = std::filesystem;
using layer::foundation::Bundle;
using layer::foundation::Exception;

namespace {

// The members are initialized in declaration order, and root_ and app_ each need the one before.
// The folder names carry spaces and a non-ASCII letter, so path handling is tried with both.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app_ / "Contents/MacOS");
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
  }
  // `path` must lie below root_, because the part relative to root_ is what gets passed on.
  void write(const fs::path& path, const std::string& text) { temporary_.write(path.lexically_relative(root_), text); }
  layer::testing::TemporaryDirectory temporary_{"bundle test \xC3\xA9"};
  fs::path root_ = temporary_.path();
  fs::path app_ = root_ / "My App.app";
};

TEST_F(BundleTest, IsTheFolderAboveContentsMacOS) {
  Bundle bundle = Bundle::bundleForExecutable((app_ / "Contents/MacOS/launcher").string());
  EXPECT_EQ(bundle.bundlePath(), app_.string());
  EXPECT_EQ(bundle.builtInPlugInsPath(), (app_ / "Contents/PlugIns").string());
  EXPECT_EQ(bundle.executablePath(), (app_ / "Contents/MacOS/launcher").string());

  // No "bin" folder is made: the bundle's folder is worked out from the text of the path. The
  // missing Info.plist then means an empty dictionary, not an exception.
  Bundle loose = Bundle::bundleForExecutable((root_ / "bin/launcher").string());
  EXPECT_EQ(loose.bundlePath(), (root_ / "bin").string());
  EXPECT_TRUE(loose.infoDictionary().dictionaryValue().empty());
  EXPECT_FALSE(loose.bundleIdentifier());
  EXPECT_EQ(Bundle(app_.string() + "//").bundlePath(), app_.string());
}

// Holds as long as the test program is not itself run from a Contents/MacOS folder, where
// bundlePath() would lie two levels higher.
TEST_F(BundleTest, MainBundleIsFoundFromTheRunningExecutable) {
  EXPECT_EQ(Bundle::mainBundle().executablePath(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(Bundle::mainBundle().bundlePath(), fs::canonical("/proc/self/exe").parent_path().string());
}

// The main bundle found on first use by many threads at once, and one bundle
// read by all of them: immutable once made, so shared without a lock.
TEST_F(BundleTest, ManyThreadsUseTheMainBundleAndOneBundleAtOnce) {
  write(app_ / "Contents/Info.plist",
        "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>org.example.app</string></dict></plist>");
  write(app_ / "Contents/Resources/en.lproj/Localizable.strings", "\"JRELoadError\" = \"No Java runtime\";");
  const Bundle bundle(app_.string());
  constexpr int kThreads = 16;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // This call, before the loop, is where the threads may race to create the main bundle.
      std::string said = Bundle::mainBundle().executablePath();
      for (int round = 0; round < 20; ++round) {
        said = Bundle::mainBundle().executablePath() + " " + bundle.bundleIdentifier().value_or("(none)") + " " +
               bundle.localizedStringForKey("JRELoadError", "", std::nullopt) + " " +
               (bundle.pathForResource("en", "lproj") ? "found" : "missing");
      }
      // Each thread writes its own element of a vector that does not grow, so no lock is needed;
      // the elements are read after join().
      seen[t] = said;
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string expected =
      fs::canonical("/proc/self/exe").string() + " org.example.app No Java runtime found";
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
}

TEST_F(BundleTest, ReadsTheInformationDictionary) {
  write(app_ / "Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.example.app</string>
  <key>JVMOptions</key><string>-Xmx1g</string>
</dict></plist>)");
  Bundle bundle(app_.string());
  EXPECT_EQ(bundle.bundleIdentifier(), "org.example.app");
  ASSERT_NE(bundle.objectForInfoDictionaryKey("JVMOptions"), nullptr);
  // The lookup returns the value whatever its kind; asking a string for an array is what raises.
  EXPECT_THROW(bundle.objectForInfoDictionaryKey("JVMOptions")->arrayValue(), Exception);
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("JVMRuntime"), nullptr);
}

TEST_F(BundleTest, UnreadableInformationDictionaryRaisesOnUse) {
  for (const char* contents : {"not a plist", "<plist><array/></plist>"}) {
    SCOPED_TRACE(contents);
    write(app_ / "Contents/Info.plist", contents);
    // The first text is no property list, the second is one that holds an array. Construction must
    // succeed with both, and the exception waits for the lookup.
    Bundle bundle(app_.string());
    EXPECT_EQ(bundle.bundlePath(), app_.string());
    EXPECT_THROW(bundle.objectForInfoDictionaryKey("JVMMainClassName"), Exception);
  }
}

TEST_F(BundleTest, LocalizedStringsFollowTheLocaleWithFallbacks) {
  write(app_ / "Contents/Resources/de.lproj/Localizable.strings", "\"JRELoadError\" = \"Keine Java-Laufzeit\";");
  write(app_ / "Contents/Resources/en.lproj/Localizable.strings",
        "\"JRELoadError\" = \"No Java runtime\";\n\"MainClassNameRequired\" = \"No main class\";");
  // The hyphenated form is what matches this folder: pt_BR.UTF-8 is tried as pt_BR, then pt-BR.
  write(app_ / "Contents/Resources/pt-BR.lproj/Errors.strings", "\"JRELoadError\" = \"Sem Java\";");
  write(app_ / "Contents/Resources/Base.lproj/Localizable.strings", "\"OnlyBase\" = \"from Base\";");
  Bundle bundle(app_.string());
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* key;
    std::optional<std::string> table;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "JRELoadError", std::nullopt, "Keine Java-Laufzeit"},
      {nullptr, "de_AT@euro", "fr_FR.UTF-8", "JRELoadError", std::nullopt, "Keine Java-Laufzeit"},
      {"fr_FR.UTF-8", "de_DE", nullptr, "JRELoadError", std::nullopt, "No Java runtime"},
      {nullptr, nullptr, "de_DE.UTF-8", "MainClassNameRequired", std::nullopt, "No main class"},
      {nullptr, nullptr, "C", "OnlyBase", std::nullopt, "from Base"},
      {nullptr, nullptr, "pt_BR.UTF-8", "JRELoadError", "Errors", "Sem Java"},
      {nullptr, nullptr, nullptr, "JavaDirectoryNotFound", std::nullopt, "JavaDirectoryNotFound"},
  };
  // With fr_FR in LC_ALL, the de_DE in LC_MESSAGES is not looked at; no French table exists, so
  // "en" answers. de_AT@euro reaches the German table through de_AT, de-AT, de.
  // MainClassNameRequired is missing from the German table, so the search goes on to "en".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.lang ? c.lang : "-"));
    // A null value must unset the variable, or a setting from the previous case would leak into
    // this one.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(bundle.localizedStringForKey(c.key, "", c.table), c.expected);
  }
  EXPECT_EQ(bundle.localizedStringForKey("Missing", "fallback", std::nullopt), "fallback");
}

TEST_F(BundleTest, ResourcesAreFoundUnlocalizedFirstThenByLanguage) {
  write(app_ / "Contents/Resources/icon.png", "");
  write(app_ / "Contents/Resources/de.lproj/icon.png", "");
  write(app_ / "Contents/Resources/de.lproj/Help/index.html", "");
  write(app_ / "Contents/Resources/en.lproj/Help/index.html", "");
  write(app_ / "Contents/Resources/en.lproj/README", "");
  setenv("LANG", "de_DE.UTF-8", 1);
  Bundle bundle(app_.string());
  const std::string resources = (app_ / "Contents/Resources").string();
  EXPECT_EQ(bundle.pathForResource("icon", "png"), resources + "/icon.png");
  EXPECT_EQ(bundle.pathForResource("Help", ""), resources + "/de.lproj/Help");
  // The empty type appends no dot. de.lproj has no copy, so the search reaches en.lproj.
  EXPECT_EQ(bundle.pathForResource("README", ""), resources + "/en.lproj/README");
  EXPECT_FALSE(bundle.pathForResource("missing", "png"));
}

TEST_F(BundleTest, PreferredLocalizationsComeFromTheLocale) {
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Bundle::preferredLocalizations(), (std::vector<std::string>{"de_DE", "de-DE", "de", "en", "Base"}));
  // POSIX, like C, names no language, which leaves the two fixed names.
  setenv("LANG", "POSIX", 1);
  EXPECT_EQ(Bundle::preferredLocalizations(), (std::vector<std::string>{"en", "Base"}));
}

}  // namespace
