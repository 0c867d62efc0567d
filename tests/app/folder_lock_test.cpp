/*
 * Checks that a folder lock keeps out a second holder on another thread of the same process until
 * the first is destroyed, and that nothing but an existing folder can be locked.
 */
#include "app/folder_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "test_support/temp_dir.h"

namespace plk {
namespace {

TEST(FolderLock, SecondHolderWaitsUntilTheFirstReleases) {
  testing::TempDir dir;
  auto first = std::make_unique<FolderLock>(dir.path());
  ASSERT_TRUE(first->ok());
  std::atomic<bool> second_held{false};
  std::thread other([&] {
    FolderLock second(dir.path());
    EXPECT_TRUE(second.ok());
    second_held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_held.load());  // still waiting for the first lock
  // Destroying the first lock is what lets the other thread go on; joining before this would wait
  // forever.
  first.reset();
  other.join();
  EXPECT_TRUE(second_held.load());
}

TEST(FolderLock, NoLockWithoutAFolder) {
  testing::TempDir dir;
  testing::WriteBytes(dir.path() / "file", "x");
  for (const auto& path : {dir.path() / "missing", dir.path() / "file", std::filesystem::path()}) {
    EXPECT_FALSE(FolderLock(path).ok()) << path;
  }
}

}  // namespace
}  // namespace plk
