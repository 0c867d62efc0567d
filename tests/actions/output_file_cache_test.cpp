/*
 * Opens real files in a temporary directory through a small cache and checks the order in which
 * they come back. Files leave it one at a time, least recent first, or all together, most recent
 * first, and the caller then closes them.
 */
#include "actions/output_file_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "app/text.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

TEST(OutputFileCacheTest, LeastRecentlyUsedFileIsHandedBackFirst) {
  testing::TempDir dir;
  OutputFileCache cache(nullptr, nullptr, 2);
  int error = 0;
  ASSERT_TRUE(cache.Open(dir.U16Path("a"), error));
  ASSERT_TRUE(cache.Open(dir.U16Path("b"), error));
  EXPECT_TRUE(cache.full());
  // A successful lookup counts as a use, so it reverses the order in which the two files were
  // opened.
  ASSERT_TRUE(cache.Find(dir.U16Path("a")));  // "b" is now the least recent
  EXPECT_FALSE(cache.Find(dir.U16Path("c")));
  auto oldest = cache.TakeLeastRecent();
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->path(), dir.U16Path("b"));
  EXPECT_TRUE(oldest->Close());
  EXPECT_FALSE(cache.Find(dir.U16Path("b")));

  // Taking "b" out freed one of the two slots, so "c" fits beside "a".
  CStdioFileEx* c = cache.Open(dir.U16Path("c"), error);
  ASSERT_TRUE(c);
  auto all = cache.TakeAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->path(), dir.U16Path("c"));  // the most recent first
  EXPECT_EQ(all[1]->path(), dir.U16Path("a"));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.TakeLeastRecent());
}

TEST(OutputFileCacheTest, FilesAreAppendedToAndFailuresReported) {
  testing::TempDir dir;
  testing::WriteBytes(dir.path() / "a", "old\r\n");
  OutputFileCache cache(nullptr, nullptr, 4);
  int error = 0;
  CStdioFileEx* a = cache.Open(dir.U16Path("a"), error);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->WriteLine(u"new"));
  for (auto& file : cache.TakeAll()) EXPECT_TRUE(file->Close());
  EXPECT_EQ(testing::ReadBytes(dir.path() / "a"), "old\r\nnew\r\n");

  // TakeAll emptied the cache, so a size of 0 below shows that the failed open left no entry.
  EXPECT_FALSE(cache.Open(dir.U16Path("missing/a"), error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_GE(OutputFileCache::DefaultCapacity(), 1u);
  EXPECT_LE(OutputFileCache::DefaultCapacity(), 64u);
}

}  // namespace
}  // namespace plk
