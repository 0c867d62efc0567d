// Reading a line of a mapped list by its position, through the mapping or
// from the file: both give the same line.
#include "lists/mapped_list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/code_page.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

// The mapped read supplies the expected value at each position, so no line text is spelled out
// here.
TEST(MappedListFileTest, AReadFromTheFileGivesTheLineTheMappingGives) {
  const std::string long_line(1500, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    // Byte offsets, not characters: a 15-byte address plus CR LF puts the next line at 17, and a
    // three-byte mark before an LF line puts it at 19.
    std::vector<std::int64_t> positions;  // where lines begin (and beyond)
  };
  std::string utf16 = std::string("\xFF\xFE", 2);
  // Low byte first, to match the FF FE mark; "bob" then begins at 2 + 16 * 2 = 34 and the file
  // ends at 42.
  for (const char c : std::string("ann@example.com\nbob\n")) utf16 += std::string{c, '\0'};
  const std::vector<Case> cases = {
      {"LF lines", "ann@example.com\nbob@example.com\n", {0, 16, 31, 32}},
      {"CR LF lines and a last line without a line end",
       "ann@example.com\r\nbob@example.com",
       {0, 17, 31}},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "ann@example.com\nbob\n",
       {0, 19}},
      {"a line longer than one read", long_line + "\n" + long_line + "y", {0, 1501, 3001}},
      {"a line that ends just after a read", std::string(255, 'a') + "\nb\n", {0, 256}},
      {"UTF-16", utf16, {0, 34, 42, 43}},
      {"CR lines", "ann@example.com\rbob@example.com\r", {0, 16}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::WriteBytes(dir / "list.txt", c.bytes);
    MappedListFile text;
    ASSERT_TRUE(text.Open(dir.U16Path("list.txt"), CodecForCodePage(kCodePageUtf8))) << c.name;
    for (const std::int64_t position : c.positions) {
      std::u16string mapped;
      std::u16string read;
      std::string scratch;
      const bool mapped_ok = text.ReadLineAt(position, mapped);
      // Compared with the mapped result, not with true, since some positions lie at or past the
      // end, such as 43 in the 42-byte UTF-16 file.
      EXPECT_EQ(text.ReadLineUnmappedAt(position, read, scratch), mapped_ok)
          << c.name << " at " << position;
      EXPECT_EQ(read, mapped) << c.name << " at " << position;
    }
    std::u16string line;
    std::string scratch;
    EXPECT_FALSE(text.ReadLineUnmappedAt(-1, line, scratch)) << c.name;
    // The size is the first offset past the last byte, so no line begins there.
    EXPECT_FALSE(text.ReadLineUnmappedAt(static_cast<std::int64_t>(c.bytes.size()), line, scratch))
        << c.name;
  }
}

}  // namespace
}  // namespace plk
