// Files reached by name in a folder held open: the real file system and the
// default a wrapper inherits must open the same files and refuse the same
// folders.
#include "app/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// What OpenFolder gives for the folder, a link to it, a file and nothing,
// from the real file system and from a wrapper that keeps the default.
TEST(FileSystemTest, OpenFolderRefusesLinksFilesAndMissingFolders) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory_symlink(dir / "folder", dir / "link");
  WriteBytes(dir / "file", "x\n");
  testing::FaultyFileSystem wrapper;
  struct Case {
    const char* name;
    int error;  // 0: opened
  };
  const Case cases[] = {{"folder", 0}, {"link", ENOTDIR}, {"file", ENOTDIR}, {"missing", ENOENT}};
  for (FileSystem* fs : {&RealFileSystem(), static_cast<FileSystem*>(&wrapper)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fs == &wrapper ? " (default)" : " (real)"));
      int error = 0;
      const std::unique_ptr<FolderHandle> folder = fs->OpenFolder(dir / c.name, &error);
      EXPECT_EQ(folder != nullptr, c.error == 0);
      if (c.error != 0) EXPECT_EQ(error, c.error);
    }
  }
}

// A folder opened once is reached by its descriptor: renamed, with a link
// to another folder put at its old path, it still gets the file.
TEST(FileSystemTest, OpenInReachesTheFolderOpenedNotItsPath) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory(dir / "elsewhere");
  int error = 0;
  const std::unique_ptr<FolderHandle> folder = RealFileSystem().OpenFolder(dir / "folder", &error);
  ASSERT_NE(folder, nullptr) << error;
  EXPECT_EQ(folder->path(), dir / "folder");
  std::filesystem::rename(dir / "folder", dir / "moved");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "folder");

  std::unique_ptr<FileHandle> file =
      RealFileSystem().OpenIn(*folder, "part", O_WRONLY | O_CREAT | O_EXCL, 0600, &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_EQ(file->WriteAll("a\n", 2), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(ReadBytes(dir / "moved" / "part"), "a\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "part"));

  // Flags hold as for Open: no creation without O_CREAT, no link followed
  // with O_NOFOLLOW.
  EXPECT_EQ(RealFileSystem().OpenIn(*folder, "missing", O_WRONLY, 0, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  std::filesystem::create_symlink(dir / "moved" / "part", dir / "moved" / "alias");
  EXPECT_EQ(RealFileSystem().OpenIn(*folder, "alias", O_WRONLY | O_NOFOLLOW, 0, &error), nullptr);
  EXPECT_EQ(error, ELOOP);
}

}  // namespace
}  // namespace plk
