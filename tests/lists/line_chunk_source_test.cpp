/*
 * Holds the chunked reader of an address list to the plain line reader: both read the same
 * temporary file with the same codec, and their lines and byte positions must agree. One helper
 * collects the expected lines, the other rebuilds them from chunks and checks on the way that the
 * chunks join up. A table of file contents is run through both at several chunk sizes.
 */
#include "lists/line_chunk_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"
#include "lists/list_file.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Equality covers the position too, so a line with the right text at the wrong offset still fails
// the comparison of the two vectors.
struct ReadLine {
  std::int64_t position;
  std::u16string text;
  bool operator==(const ReadLine&) const = default;
};

// The lines as CStdioFileEx reads them, with the position of each.
std::vector<ReadLine> ByListFile(const std::u16string& path,
                                 const std::shared_ptr<const TextCodec>& codec) {
  CStdioFileEx file(codec);
  EXPECT_TRUE(file.Open(path, CStdioFileEx::modeRead));
  std::vector<ReadLine> lines;
  for (;;) {
    // Taken before the read, which moves the position on to the next line. The value taken before
    // the read that fails is dropped.
    const std::int64_t position = file.GetPosition();
    std::u16string text;
    if (!file.ReadLine(text)) break;
    lines.push_back({position, text});
  }
  return lines;
}

// The same lines through chunks of `chunk_bytes`; every chunk must end at a
// line end and follow the one before it.
std::vector<ReadLine> ByChunks(const std::u16string& path,
                               const std::shared_ptr<const TextCodec>& codec,
                               std::size_t chunk_bytes) {
  LineChunkSource source(RealFileSystem(), chunk_bytes);
  EXPECT_TRUE(source.Open(path));
  std::vector<ReadLine> lines;
  LineChunk chunk;
  std::int64_t expected_begin = 0;
  while (source.Next(chunk)) {
    EXPECT_EQ(chunk.begin, expected_begin);
    // Chunk sizes are summed, so a gap or overlap shows as a wrong begin in the next chunk. The
    // first must begin at 0, even when the file opens with a byte-order mark.
    expected_begin += static_cast<std::int64_t>(chunk.bytes.size());
    LineChunkLines chunk_lines(chunk, source.utf16(), *codec);
    std::u16string text;
    while (chunk_lines.Next(text)) lines.push_back({chunk_lines.position(), text});
  }
  // The loop also ends when Next gives up on an error, so the end of the file has to be confirmed
  // here.
  EXPECT_FALSE(source.failed());
  return lines;
}

// Chunks give exactly the lines and positions of the list file class, for
// every encoding and line-end rule, whatever the chunk size - also when a
// line is longer than a chunk.
TEST(LineChunkSource, SameLinesAsTheListFile) {
  const std::string long_line(5000, 'x');
  // UTF-16 contents give their length because the literals hold zero bytes. In "lf byte at odd
  // offset" the unit after the mark is 0x0A0A: both its bytes look like a line feed, but the real
  // one comes two units later.
  struct Case {
    const char* name;
    std::string bytes;
    int code_page;
  } cases[] = {
      {"crlf and lf", "a@x.org\r\nb@x.org\n\r\n\nc@x.org\r\n", 1252},
      {"no final line end", "a@x.org\r\nlast@x.org", 1252},
      {"lone cr kept inside", "a\rb@x.org\r\n\r", 1252},
      {"long line", "a@x.org\n" + long_line + "\r\nb@x.org", 1252},
      {"utf-8 with mark", "\xEF\xBB\xBFj\xC3\xBCrgen@x.de\r\nb@x.org\r\n", 65001},
      {"utf-8 mark alone", "\xEF\xBB\xBF", 65001},
      {"mark not skipped in 1252",
       "\xEF\xBB\xBF"
       "a@x.org\r\n",
       1252},
      {"utf-16",
       std::string("\xFF\xFE"
                   "a\0@\0x\0\r\0\n\0b\0\n\0\n\0c\0",
                   22),
       1252},
      {"utf-16 odd byte",
       std::string("\xFF\xFE"
                   "a\0\n\0b\0z",
                   9),
       1252},
      {"utf-16 lf byte at odd offset",
       std::string("\xFF\xFE"
                   "\n\x0A"
                   "a\0\n\0",
                   8),
       1252},
      {"utf-16 mark alone", "\xFF\xFE", 1252},
      {"single byte", "a", 1252},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "list.txt", c.bytes);
    const std::u16string path = dir.U16Path("list.txt");
    const auto codec = CodecForCodePage(c.code_page);
    const std::vector<ReadLine> expected = ByListFile(path, codec);
    // Sizes 1, 3 and 7 are no multiple of a two-byte unit; 1 << 20 holds any of these files whole.
    for (std::size_t chunk_bytes : {1, 2, 3, 7, 64, 1 << 20}) {
      SCOPED_TRACE(chunk_bytes);
      EXPECT_EQ(ByChunks(path, codec, chunk_bytes), expected);
    }
  }
}

TEST(LineChunkSource, MissingFileDoesNotOpen) {
  TempDir dir;
  LineChunkSource source(RealFileSystem());
  EXPECT_FALSE(source.Open(dir.U16Path("missing.txt")));
  // Asking for a chunk after a failed Open must give false.
  LineChunk chunk;
  EXPECT_FALSE(source.Next(chunk));
}

}  // namespace
}  // namespace plk
