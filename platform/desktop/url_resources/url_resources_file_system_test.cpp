// Resource values on the file system that with-file-system (testing/) made for
// this run: LAYER_TEST_FOLDER is a folder on it, LAYER_TEST_FILE_SYSTEM its
// kind (ext4, tmpfs, fat). Where the file system keeps user extended
// attributes every value round-trips; where it keeps none, a write fails with
// ENOTSUP and changes nothing, a read gives no value, and the values that come
// from the file itself still come back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/desktop/url_resources/url_resource_values.h"

namespace {

using layer::foundation::PropertyList;
namespace fs = std::filesystem;
namespace desktop = layer::desktop;

PropertyList tags(std::initializer_list<const char*> names) {
  PropertyList::Array elements;
  for (const char* name : names) elements.emplace_back(name);
  return PropertyList(std::move(elements));
}

class OnFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("LAYER_TEST_FOLDER");
    const char* kind = std::getenv("LAYER_TEST_FILE_SYSTEM");
    ASSERT_TRUE(folder != nullptr && kind != nullptr) << "run through with-file-system";
    kind_ = kind;
    dir_ = fs::path(folder) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directory(dir_);
    file_ = dir_ / "take 1.wav";
    std::ofstream(file_) << "twelve bytes";
    url_ = layer::foundation::createURL(layer::foundation::fileURLText(file_.string()));
    ASSERT_NE(url_, nullptr);
    // Asked of the kernel directly, not through the code under test.
    keepsAttributes_ = setxattr(file_.c_str(), "user.probe", "1", 1, 0) == 0;
    if (keepsAttributes_) {
      removexattr(file_.c_str(), "user.probe");
    } else {
      probeError_ = errno;
    }
  }
  void TearDown() override {
    if (url_ != nullptr) CFRelease(url_);
    fs::remove_all(dir_);
  }

  std::string kind_;
  fs::path dir_, file_;
  CFURLRef url_ = nullptr;
  bool keepsAttributes_ = false;
  int probeError_ = 0;
};

TEST_F(OnFileSystem, TheKindKeepsTheAttributesItShould) {
  if (kind_ == "ext4") {
    EXPECT_TRUE(keepsAttributes_);
  }
  if (kind_ == "fat") {
    EXPECT_FALSE(keepsAttributes_);
    EXPECT_EQ(probeError_, ENOTSUP);
  }
  // tmpfs keeps user attributes from Linux 6.6 on; either way the tests below hold.
  std::cout << kind_ << (keepsAttributes_ ? " keeps" : " keeps no") << " user extended attributes\n";
}

TEST_F(OnFileSystem, ValuesRoundTripOrFailWithoutChangingAnything) {
  std::error_code error;
  const bool tagged = desktop::setResourceValue(url_, tags({"Red", "Live Take"}), desktop::kNSURLTagNamesKey, &error);
  const bool rated = desktop::setResourceValue(url_, PropertyList(std::int64_t{4}), "com.example.rating", &error);
  if (keepsAttributes_) {
    EXPECT_TRUE(tagged && rated) << error.message();
    EXPECT_EQ(desktop::getResourceValue(url_, desktop::kNSURLTagNamesKey), tags({"Red", "Live Take"}));
    EXPECT_EQ(desktop::getResourceValue(url_, "com.example.rating"), PropertyList(std::int64_t{4}));
  } else {
    EXPECT_FALSE(tagged);
    EXPECT_FALSE(rated);
    EXPECT_EQ(error, std::errc::operation_not_supported) << error.message();
    EXPECT_FALSE(desktop::getResourceValue(url_, desktop::kNSURLTagNamesKey, &error).has_value());
    EXPECT_EQ(error, std::errc::operation_not_supported) << "a read that cannot be made is no empty value";
    EXPECT_FALSE(desktop::getResourceValue(url_, "com.example.rating").has_value());
  }
  // What comes from the file itself comes back either way, and the file is as it was.
  EXPECT_EQ(desktop::getResourceValue(url_, desktop::kNSURLFileSizeKey), PropertyList(std::int64_t{12}));
  EXPECT_EQ(desktop::getResourceValue(url_, desktop::kNSURLIsRegularFileKey), PropertyList(true));
  EXPECT_EQ(desktop::getResourceValue(url_, desktop::kNSURLNameKey), PropertyList("take 1.wav"));
  std::ifstream in(file_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "twelve bytes");
  size_t entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u) << "no side file stands in for the attributes";
}

// A tag list larger than any extended attribute (about 100 KiB; the kernel's limit is 64 KiB)
// fails and leaves the tags there were.
TEST_F(OnFileSystem, TagsTooLargeToStoreLeaveTheOldOnes) {
  if (!keepsAttributes_) GTEST_SKIP() << kind_ << " keeps no user extended attributes";
  ASSERT_TRUE(desktop::setResourceValue(url_, tags({"Red", "Work"}), desktop::kNSURLTagNamesKey));
  PropertyList::Array many;
  for (int i = 0; i < 12000; ++i) many.emplace_back("tag " + std::to_string(i));
  std::error_code error;
  EXPECT_FALSE(desktop::setResourceValue(url_, PropertyList(many), desktop::kNSURLTagNamesKey, &error));
  EXPECT_TRUE(error == std::errc::argument_list_too_long || error == std::errc::no_space_on_device) << error.message();
  EXPECT_EQ(desktop::getResourceValue(url_, desktop::kNSURLTagNamesKey), tags({"Red", "Work"}));
}

}  // namespace
