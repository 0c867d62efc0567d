// The list digest and the line-feed count that come with it or alone.
#include "lists/md5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The count alone is the count the digest takes on the way, and the digest
// is the MD5 of the bytes, across the reads' block borders too.
TEST(Md5Test, LineFeedsCountedAloneOrWithTheDigest) {
  const std::string block(1 << 20, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t line_feeds;
    const char* digest;  // the MD5, or null when not checked
  } cases[] = {
      {"empty", "", 0, "d41d8cd98f00b204e9800998ecf8427e"},
      {"no line feed", "abc", 0, "900150983cd24fb0d6963f7d28e17f72"},
      {"CR alone is none", "a\rb\r", 0, nullptr},
      {"CR LF and LF", "a\r\nb\nc", 2, nullptr},
      {"on both sides of a block border", block.substr(1) + "\n\n" + block + "\n", 3, nullptr},
      {"only line feeds", std::string(70000, '\n'), 70000, nullptr},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "list.txt", c.bytes);
    CQFSMD5 md5;
    std::uint64_t alone = 12345;
    ASSERT_TRUE(md5.CountLineFeeds(dir.U16Path("list.txt"), alone));
    EXPECT_EQ(alone, c.line_feeds);
    CQFSMD5::Digest digest{};
    std::uint64_t with_digest = 12345;
    ASSERT_TRUE(md5.HashFile(dir.U16Path("list.txt"), digest, &with_digest));
    EXPECT_EQ(with_digest, c.line_feeds);
    if (c.digest != nullptr) {
      std::string hex;
      for (const char16_t unit : CQFSMD5::ToHex(digest)) hex += static_cast<char>(unit);
      EXPECT_EQ(hex, c.digest);
    }
  }
  std::uint64_t untouched = 7;
  EXPECT_FALSE(CQFSMD5().CountLineFeeds(dir.U16Path("missing.txt"), untouched));
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace plk
