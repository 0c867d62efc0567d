/*
 * Checks the printf-like formatting of UTF-16 texts, Windows length prefixes included, and the
 * lookup of such texts by number. The formats are literals or come from the string table, which is
 * one shared instance, so the test that lays other texts over it clears them again before it ends.
 */
#include "app/message_format.h"

#include <gtest/gtest.h>

#include "app/string_table.h"
#include "app/text.h"

namespace plk {
namespace {

TEST(MessageFormat, WindowsFormsAndTypes) {
  // 5000000000 does not fit in 32 bits, so cutting the argument down to an int would print another
  // number.
  EXPECT_EQ(FormatMessage(u"%Ii lines are saved successfully", std::uint64_t{5000000000}),
            u"5000000000 lines are saved successfully");
  EXPECT_EQ(FormatMessage(u"%Iu cached elements loaded", std::size_t{42}),
            u"42 cached elements loaded");
  EXPECT_EQ(FormatMessage(u"%i line(s) was corrected (%.2f%%)", 3, 37.5),
            u"3 line(s) was corrected (37.50%)");
  EXPECT_EQ(FormatMessage(u"Total time %.2f second(s)", 1.234), u"Total time 1.23 second(s)");
  EXPECT_EQ(FormatMessage(u"%I64d and %I32d", std::int64_t{-7}, 9), u"-7 and 9");
}

TEST(MessageFormat, PathsAreArgumentsNeverFormats) {
  const std::u16string path = u"/data/100% %s %d list.txt";
  EXPECT_EQ(FormatMessage(LoadText(ids::kCannotOpenSourceFile), path),
            u"Unable to open source file '/data/100% %s %d list.txt'");
}

TEST(MessageFormat, ArgumentCountMismatch) {
  // Extra arguments are ignored; missing ones never read garbage.
  EXPECT_EQ(FormatMessage(u"Empty file '%s'", std::u16string(u"a"), 17), u"Empty file 'a'");
  // One argument for two placeholders gives the format back unchanged, the first %s included.
  EXPECT_EQ(FormatMessage(u"%s and %s", std::u16string(u"a")), u"%s and %s");
  EXPECT_EQ(FormatMessage(u"no placeholders"), u"no placeholders");
}

TEST(StringTable, LooksUpByNumberAndOverlays) {
  EXPECT_EQ(LoadText(ids::kComplete), u"Complete!");
  EXPECT_EQ(LoadText(ids::kOperationAborted), u"Operation aborted!");
  EXPECT_EQ(LoadText(ids::kDetailDuplicate), u"DUP: Line#%d: %s");
  EXPECT_EQ(LoadText(99999), u"");  // an unknown number gives an empty text
  // The overlay holds a single number; the others still come from the table beneath it.
  StringTable::Instance().SetOverlay({{ids::kComplete, u"Fertig!"}});
  EXPECT_EQ(LoadText(ids::kComplete), u"Fertig!");
  EXPECT_EQ(LoadText(ids::kOperationAborted), u"Operation aborted!");
  StringTable::Instance().ClearOverlay();
  EXPECT_EQ(LoadText(ids::kComplete), u"Complete!");
}

}  // namespace
}  // namespace plk
