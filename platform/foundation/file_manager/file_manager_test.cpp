/*
 * Runs the file manager against real files, folders, links and a FIFO in a temporary directory.
 * Paths are built from the fixture's root, and the failure cases sit beside similar ones that
 * succeed, so a refusal can be traced to the one property that differs.
 */
#include "platform/foundation/file_manager/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/foundation/testing/temporary_directory.h"

namespace fs = std::filesystem;
using layer::foundation::FileManager;

namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  // Tests pass full paths under root_; the temporary directory is given the part below it.
  void write(const fs::path& path, const std::string& text) { temporary_.write(path.lexically_relative(root_), text); }
  layer::testing::TemporaryDirectory temporary_{"file-manager"};
  // Must stay declared after temporary_, because members are initialized in declaration order and
  // this one reads its path.
  fs::path root_ = temporary_.path();
  const FileManager& files_ = FileManager::defaultManager();
};

TEST_F(FileManagerTest, ListsNamesOneLevelDeepInByteOrder) {
  write(root_ / "b.jar", "");
  write(root_ / "a.jar", "");
  write(root_ / "B.JAR", "");
  fs::create_directory(root_ / "lib");
  write(root_ / "lib" / "inner.jar", "");
  auto names = files_.contentsOfDirectoryAtPath(root_);
  ASSERT_TRUE(names);
  // Byte order puts 'B' (0x42) before 'a' (0x61), and the file inside lib does not appear.
  EXPECT_EQ(*names, (std::vector<std::string>{"B.JAR", "a.jar", "b.jar", "lib"}));
}

TEST_F(FileManagerTest, ListingFailsForMissingFoldersAndFiles) {
  write(root_ / "file", "x");
  EXPECT_FALSE(files_.contentsOfDirectoryAtPath(root_ / "missing"));
  EXPECT_FALSE(files_.contentsOfDirectoryAtPath(root_ / "file"));
  auto empty = files_.contentsOfDirectoryAtPath(root_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 1u);
}

TEST_F(FileManagerTest, ExistenceFollowsLinksAndTellsFolders) {
  write(root_ / "file", "x");
  fs::create_directory(root_ / "dir");
  fs::create_symlink(root_ / "dir", root_ / "link");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  // Starts as true, so the false expected for the plain file proves that the call wrote it.
  bool isDirectory = true;
  EXPECT_TRUE(files_.fileExistsAtPath(root_ / "file", &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_TRUE(files_.fileExistsAtPath(root_ / "link", &isDirectory));
  EXPECT_TRUE(isDirectory);
  // The link exists, but its target does not, and the test follows the link.
  EXPECT_FALSE(files_.fileExistsAtPath(root_ / "dangling"));
  EXPECT_TRUE(files_.fileExistsAtPath(root_ / "dir"));
  EXPECT_TRUE(files_.isDirectoryNotLinkAtPath(root_ / "dir"));
  EXPECT_FALSE(files_.isDirectoryNotLinkAtPath(root_ / "link"));
  EXPECT_FALSE(files_.isDirectoryNotLinkAtPath(root_ / "file"));
}

TEST_F(FileManagerTest, ReadsRegularFilesOnly) {
  // The explicit length keeps the bytes after the embedded NUL; without it the string would end
  // after "a".
  std::string bytes("a\0b\xff", 4);
  write(root_ / "file", bytes);
  // Nothing ever writes to this FIFO, so a blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(files_.contentsAtPath(root_ / "file"), bytes);
  EXPECT_FALSE(files_.contentsAtPath(root_ / "fifo"));
  EXPECT_FALSE(files_.contentsAtPath(root_));
  EXPECT_FALSE(files_.contentsAtPath(root_ / "missing"));
}

TEST_F(FileManagerTest, FilesOverTheLimitAreRefusedBeforeReading) {
  write(root_ / "small", "12345");
  write(root_ / "sparse", "");
  // Sets the size without writing data. 4,500,000,000 is also above the 32-bit range, so a size
  // cut to 32 bits would show 205,032,704.
  ASSERT_EQ(truncate((root_ / "sparse").c_str(), 4'500'000'000), 0);
  bool tooLarge = true;
  // A file exactly as large as the limit is still read; one byte less in the limit refuses it.
  EXPECT_EQ(files_.contentsAtPath(root_ / "small", 5, &tooLarge), "12345");
  EXPECT_FALSE(tooLarge);
  EXPECT_FALSE(files_.contentsAtPath(root_ / "small", 4, &tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_FALSE(files_.contentsAtPath(root_ / "sparse", 16 << 20, &tooLarge));
  EXPECT_TRUE(tooLarge);
  // tooLarge is still true from the call before, so this also checks that it is reset for an
  // ordinary failure.
  EXPECT_FALSE(files_.contentsAtPath(root_ / "missing", 4, &tooLarge));
  EXPECT_FALSE(tooLarge);
}

}  // namespace
