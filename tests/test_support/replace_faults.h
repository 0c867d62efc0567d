// Checks a write-then-replace of one file against a failure at every call it
// makes to the file system: it runs the write once to count its calls, then
// once per call with that call failing. After every run the target holds
// either its old bytes (the write reported failure) or the new ones (it
// reported success), never a part of them; no program temporary file is left
// in the target's folder; the target's mode is what it was. At each rename the
// target still holds its old bytes.
#ifndef PLK_TESTS_TEST_SUPPORT_REPLACE_FAULTS_H_
#define PLK_TESTS_TEST_SUPPORT_REPLACE_FAULTS_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/file_system.h"
#include "app/temp_file_name.h"
#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk::testing {

// Names of program temporary files in `folder`.
inline std::string TempFilesIn(const std::filesystem::path& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (TempFileOwnerPid(name)) names += name + " ";
  }
  return names;
}

// `write` replaces `target` through the file system it is given and returns
// whether it did. `old_bytes` is the target before every run (nullopt: no
// file); the new bytes are what the first, unfailed run leaves.
inline void ExpectWholeOrNothingAtEveryFault(const std::filesystem::path& target,
                                             const std::optional<std::string>& old_bytes,
                                             const std::function<bool(FileSystem&)>& write) {
  const auto restore = [&] {
    if (old_bytes) {
      WriteBytes(target, *old_bytes);  // the same inode, mode and owner
    } else {
      std::filesystem::remove(target);
    }
  };
  const auto mode_of = [&target]() -> mode_t {
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };

  restore();
  FaultyFileSystem counter;
  counter.counting = true;
  ASSERT_TRUE(write(counter));
  const int calls = counter.calls;
  const std::string new_bytes = ReadBytes(target);
  const mode_t new_mode = mode_of();
  ASSERT_NE(old_bytes, new_bytes) << "the write must change the file";

  int failed_runs = 0;
  for (int fail = 1; fail <= calls; ++fail) {
    SCOPED_TRACE("call " + std::to_string(fail) + " of " + std::to_string(calls) + " fails");
    restore();
    const mode_t old_mode = mode_of();
    FaultyFileSystem fs;
    fs.counting = true;
    fs.fail_call = fail;
    fs.before_rename = [&](const std::filesystem::path&, const std::filesystem::path&) {
      if (old_bytes) {
        EXPECT_EQ(ReadBytes(target), *old_bytes);
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
    };
    const bool ok = write(fs);
    if (ok) {
      EXPECT_EQ(ReadBytes(target), new_bytes);
      EXPECT_EQ(mode_of(), new_mode);
    } else {
      ++failed_runs;
      if (old_bytes) {
        EXPECT_EQ(ReadBytes(target), *old_bytes);
        EXPECT_EQ(mode_of(), old_mode);
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
    }
    EXPECT_EQ(TempFilesIn(target.parent_path()), "");
  }
  // Most calls matter; a run in which no failure was noticed tests nothing.
  EXPECT_GT(failed_runs, 0);
}

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_REPLACE_FAULTS_H_
