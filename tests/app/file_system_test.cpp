// Files reached by name in a folder held open: the real file system and the
// default a wrapper inherits must open the same files and refuse the same
// folders.
#include "app/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// StatIn and RenameIn reach names in the folder held open, as OpenIn does,
// and the default a wrapper inherits reaches the same files by path.
TEST(FileSystemTest, StatInAndRenameInWorkByNameInTheFolder) {
  TempDir dir;
  testing::FaultyFileSystem wrapper;
  for (FileSystem* fs : {&RealFileSystem(), static_cast<FileSystem*>(&wrapper)}) {
    SCOPED_TRACE(fs == &wrapper ? "default" : "real");
    std::filesystem::remove_all(dir / "folder");
    std::filesystem::create_directory(dir / "folder");
    WriteBytes(dir / "folder" / "temp", "new\n");
    std::filesystem::create_symlink("temp", dir / "folder" / "alias");
    int error = 0;
    const std::unique_ptr<FolderHandle> folder = fs->OpenFolder(dir / "folder", &error);
    ASSERT_NE(folder, nullptr) << error;

    EXPECT_TRUE(fs->StatIn(*folder, "temp").is_regular);
    EXPECT_EQ(fs->StatIn(*folder, "temp").size, 4);
    EXPECT_TRUE(fs->StatIn(*folder, "alias", /*follow_links=*/false).is_symlink);
    EXPECT_TRUE(fs->StatIn(*folder, "alias").is_regular);
    const FileStatus missing = fs->StatIn(*folder, "missing");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.error, ENOENT);

    EXPECT_EQ(fs->RenameIn(*folder, "temp", "part"), 0);
    EXPECT_EQ(ReadBytes(dir / "folder" / "part"), "new\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "folder" / "temp"));
    EXPECT_EQ(fs->RenameIn(*folder, "temp", "part"), ENOENT);
  }
}

// CopyData copies from the source's position to its end, after what the
// destination holds, and leaves both positions after the bytes copied: in
// the kernel (the real file system), by reads and writes (a wrapper's
// default), and into a file the kernel does not copy to (a pipe), where the
// real file system falls back to reads and writes.
TEST(FileSystemTest, CopyDataCopiesTheRestOfTheSourceAfterTheDestination) {
  TempDir dir;
  testing::FaultyFileSystem budgeted;
  budgeted.write_budget = 1 << 20;  // copies through the handles' writes
  const std::string source = "0123456789";
  struct Case {
    std::int64_t from;
    const char* held;  // what the destination holds first
  };
  const Case cases[] = {{0, ""}, {4, "ab"}, {10, "ab"}, {9, ""}};
  for (FileSystem* fs : {&RealFileSystem(), static_cast<FileSystem*>(&budgeted)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fs == &budgeted ? "reads and writes" : "kernel") + ", from " +
                   std::to_string(c.from));
      WriteBytes(dir / "in", source);
      WriteBytes(dir / "out", c.held);
      int error = 0;
      std::unique_ptr<FileHandle> in = fs->Open(dir / "in", O_RDONLY, 0, &error);
      std::unique_ptr<FileHandle> out = fs->Open(dir / "out", O_WRONLY, 0, &error);
      ASSERT_TRUE(in && out);
      ASSERT_EQ(in->Seek(c.from, SEEK_SET, &error), c.from);
      const auto held = static_cast<std::int64_t>(std::string(c.held).size());
      ASSERT_EQ(out->Seek(0, SEEK_END, &error), held);
      bool in_reading = false;
      const std::int64_t copied = fs->CopyData(*in, *out, &error, &in_reading);
      EXPECT_EQ(copied, 10 - c.from);
      EXPECT_EQ(in->Seek(0, SEEK_CUR, &error), 10);
      EXPECT_EQ(out->Seek(0, SEEK_CUR, &error), held + 10 - c.from);
      ASSERT_EQ(out->Close(), 0);
      EXPECT_EQ(ReadBytes(dir / "out"), c.held + source.substr(static_cast<std::size_t>(c.from)));
    }
  }

  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  int error = 0;
  std::unique_ptr<FileHandle> in = RealFileSystem().Open(dir / "in", O_RDONLY, 0, &error);
  std::unique_ptr<FileHandle> pipe = RealFileSystem().Open(dir / "pipe", O_RDWR, 0, &error);
  ASSERT_TRUE(in && pipe);
  bool in_reading = false;
  EXPECT_EQ(RealFileSystem().CopyData(*in, *pipe, &error, &in_reading), 10);
  char back[16] = {};
  EXPECT_EQ(pipe->Read(back, sizeof back, &error), 10);
  EXPECT_EQ(std::string(back, 10), source);
}

// A copy that cannot read its source or write its destination fails and
// says which side failed, in the kernel and by reads and writes alike.
TEST(FileSystemTest, CopyDataTellsAFailedReadFromAFailedWrite) {
  TempDir dir;
  testing::FaultyFileSystem budgeted;
  budgeted.write_budget = 1 << 20;
  for (FileSystem* fs : {&RealFileSystem(), static_cast<FileSystem*>(&budgeted)}) {
    SCOPED_TRACE(fs == &budgeted ? "reads and writes" : "kernel");
    WriteBytes(dir / "in", "0123456789");
    WriteBytes(dir / "out", "");
    int error = 0;
    bool in_reading = false;
    {
      // The destination is open for reading only.
      std::unique_ptr<FileHandle> in = fs->Open(dir / "in", O_RDONLY, 0, &error);
      std::unique_ptr<FileHandle> out = fs->Open(dir / "out", O_RDONLY, 0, &error);
      error = 0;
      EXPECT_EQ(fs->CopyData(*in, *out, &error, &in_reading), -1);
      EXPECT_EQ(error, EBADF);
      EXPECT_FALSE(in_reading);
    }
    {
      // The source is open for writing only.
      std::unique_ptr<FileHandle> in = fs->Open(dir / "in", O_WRONLY, 0, &error);
      std::unique_ptr<FileHandle> out = fs->Open(dir / "out", O_WRONLY, 0, &error);
      error = 0;
      EXPECT_EQ(fs->CopyData(*in, *out, &error, &in_reading), -1);
      EXPECT_EQ(error, EBADF);
      EXPECT_TRUE(in_reading);
    }
    EXPECT_EQ(ReadBytes(dir / "out"), "");
  }
}

}  // namespace
}  // namespace plk
