/*
 * Checks the two line-fed tables used on addresses: a set of top-level domains that decides
 * whether an address may stand, and a table that completes a shortened domain with the header its
 * entry is listed under. Small in-memory lists pin down the line format and the matching rules
 * first. The last two tests then read the lists in resources/ through the same AddZoneLine and
 * AddLine calls and check that the data fits those rules. They also tie the lists together, since
 * a header in domains.txt must be a zone in Zones.txt.
 */
#include "address/domain_lists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

FirstLevelDomainSet Zones(const std::vector<std::u16string>& lines) {
  FirstLevelDomainSet set;
  for (const auto& line : lines) set.AddZoneLine(line);
  return set;
}

// A zone counts only when its dot is the first character, and its text ends at the first blank or
// tab. Of the ten lines, ".ORG", ".com", ".Co.Uk" and ".De" remain, lower-cased; the later ".org"
// is a repeat, which gives size 4.
TEST(FirstLevelDomainSet, ZoneLines) {
  const FirstLevelDomainSet set = Zones({
      u".ORG  top-level domain of organisations",
      u".com\tcommercial",
      u"org",
      u" .net",
      u"\t.info",
      u"",
      u"# .biz",
      u".Co.Uk",
      u".org",
      u".De",
  });
  EXPECT_TRUE(set.active());
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(set.Contains(u".org"));
  EXPECT_TRUE(set.Contains(u".com"));
  EXPECT_TRUE(set.Contains(u".co.uk"));
  EXPECT_TRUE(set.Contains(u".de"));
  EXPECT_FALSE(set.Contains(u".net"));
  // Contains compares exactly and does not fold its argument, so callers must pass lower case.
  // CheckFirstLevelDomain folds the address itself.
  EXPECT_FALSE(set.Contains(u".ORG"));
}

TEST(FirstLevelDomainSet, InactiveUntilAZoneIsAdded) {
  FirstLevelDomainSet set = Zones({u"# comment only", u"com", u""});
  EXPECT_FALSE(set.active());
  // With no zones the check is switched off and accepts any text, even text without "@". One added
  // zone turns it on.
  EXPECT_TRUE(set.CheckFirstLevelDomain(u"no address at all"));
  set.AddZoneLine(u".org");
  EXPECT_TRUE(set.active());
  EXPECT_FALSE(set.CheckFirstLevelDomain(u"no address at all"));
  set.Clear();
  EXPECT_FALSE(set.active());
  EXPECT_EQ(set.size(), 0u);
}

TEST(FirstLevelDomainSet, CheckFirstLevelDomain) {
  const FirstLevelDomainSet set = Zones({u".org", u".co.uk", u".\u00e9"});
  // 146 letters plus the 4 units of ".org" make 150, the longest domain accepted; the case with
  // one more "x" has 151 and fails.
  const std::u16string domain150 = std::u16string(146, u'x') + u".org";
  struct Case {
    std::u16string address;
    bool valid;
  };
  const std::vector<Case> cases = {
      {u"john@example.ORG", true},
      {u"john@example.org", true},
      {u"john@example.orgx", false},
      {u"john@example.co.uk", false},  // only the last label counts
      {u"john@example.uk", false},
      {u"john@example", false},
      {u"john@", false},
      {u"john.example.org", false},
      {u"a@b@c.org", true},  // the domain begins after the first "@"
      {u"john@" + domain150, true},
      {u"john@x" + domain150, false},
      {u"john@example.\u00c9", true},  // lower-cased by the Unicode mapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.CheckFirstLevelDomain(c.address), c.valid) << Utf16ToUtf8(c.address);
  }
  // The same address failed above with only ".org" listed, so the label is compared whole and not
  // by its beginning.
  FirstLevelDomainSet with_orgx = Zones({u".org", u".orgx"});
  EXPECT_TRUE(with_orgx.CheckFirstLevelDomain(u"john@example.orgx"));
}

KnownDomainTable Table(const std::vector<std::u16string>& lines) {
  KnownDomainTable table;
  for (const auto& line : lines) table.AddLine(line);
  return table;
}

TEST(KnownDomainTable, Lines) {
  const KnownDomainTable table = Table({
      u"# comment",
      u"",
      u"Example.ORG",  // before any header: the empty header
      u"  .UK \t\r\n",
      u"  Example.CO\t",
      u"example.co",
      u"  # not a comment",
      u" \t ",
      u".au",
      u".jp",
      u"docomo.ne",
  });
  using Groups = std::map<std::u16string, KnownDomainTable::EntrySet, std::less<>>;
  // Entries are trimmed and lower-cased, so the two spellings of example.co become one. A "#"
  // marks a comment only in the first column. ".au" is missing because a header gets a group only
  // once an entry follows it.
  const Groups expected = {
      {u"", {u"example.org"}},
      {u".uk", {u"example.co", u"# not a comment"}},
      {u".jp", {u"docomo.ne"}},
  };
  EXPECT_EQ(table.groups(), expected);
}

TEST(KnownDomainTable, CommentsAndHeadersAloneLeaveItEmpty) {
  KnownDomainTable table = Table({u"# domains", u".uk", u"", u".de", u"#.x"});
  EXPECT_TRUE(table.empty());
  table.AddLine(u"example.co");
  EXPECT_FALSE(table.empty());
  // The header ".uk" was replaced by ".de" before an entry came, so the entry falls under the
  // latest header.
  EXPECT_EQ(table.groups().begin()->first, u".de");
  table.Clear();
  EXPECT_TRUE(table.empty());
  table.AddLine(u"example.co");  // Clear forgets the current header too
  EXPECT_EQ(table.groups().begin()->first, u"");
}

TEST(KnownDomainTable, RecoverByKnownDomains) {
  const KnownDomainTable table = Table({
      u"example.org",
      u".uk",
      u"example.co",
      u"shared.co",
      u"  # x.co",
      u".au",
      u"shared.co",
      u"example.com",
  });
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"user@example.co", u"user@example.co.uk"},
      {u"John <user@example.co> ", u"John <user@example.co.uk>"},
      {u"John <user@example.co>\t \t", u"John <user@example.co.uk>"},
      {u"User@EXAMPLE.Co", u"User@example.co.uk"},
      {u"user@example.co>", u"user@example.co.uk>"},
      {u"user@example.co>>", u"user@example.co>>"},
      // A blank inside the brackets stays in the tail: no match.
      {u"John <user@example.co >", u"John <user@example.co >"},
      {u"user@example.co.uk", u"user@example.co.uk"},
      {u"user@sub.example.co", u"user@sub.example.co"},
      // The group whose header sorts first wins (.au before .uk).
      {u"user@shared.co", u"user@shared.co.au"},
      {u"user@example.com", u"user@example.com.au"},
      // The empty header only lower-cases and trims.
      {u"user@Example.ORG  ", u"user@example.org"},
      // The tail runs from the first "@" to the end of the line.
      {u"x@y user@example.co", u"x@y user@example.co"},
      {u"user@# x.co", u"user@# x.co.uk"},
      // No "@", nothing after it, or no "." after it: unchanged.
      {u"john@example", u"john@example"},
      {u"example.co", u"example.co"},
      {u"john@", u"john@"},
      {u"john.x@", u"john.x@"},
      {u"", u""},
  };
  for (const auto& [line, expected] : cases) {
    // The table edits the line in place, so each case works on a copy.
    std::u16string text = line;
    table.RecoverByKnownDomains(text);
    EXPECT_EQ(text, expected) << Utf16ToUtf8(line);
  }
}

TEST(KnownDomainTable, HeadersSortByUtf16Units) {
  // U+FF41 sorts after a surrogate pair in UTF-16 units, before it in code
  // points; the table uses UTF-16 units.
  const KnownDomainTable table = Table({u".\uff41", u"example.co", u".\U0001F600", u"example.co"});
  // Both groups hold example.co, so the appended header shows which was tried first: U+1F600
  // starts with the unit 0xD83D, below 0xFF41.
  std::u16string line = u"a@example.co";
  table.RecoverByKnownDomains(line);
  EXPECT_EQ(line, u"a@example.co.\U0001F600");
}

// The default lists shipped in resources/.
std::string ReadBytes(const std::string& path) {
  // Binary mode keeps carriage returns and a byte order mark as they are in the file. A file that
  // cannot be opened yields an empty string, which the callers' assertions turn into a failure.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Splits at line feeds and drops one carriage return before each. Empty lines inside the text are
// kept, but a final line feed adds none: "a\r\nb\n" gives "a" and "b".
std::vector<std::u16string> Lines(std::string_view utf8) {
  std::vector<std::u16string> lines;
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t end = utf8.find('\n', begin);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Utf8ToUtf16(line));
    begin = end + 1;
  }
  return lines;
}

TEST(DefaultLists, Zones) {
  const std::string bytes = ReadBytes(PLK_SOURCE_DIR "/resources/Zones.txt");
  ASSERT_GT(bytes.size(), 3u);
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::vector<std::u16string> lines = Lines(std::string_view(bytes).substr(3));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().substr(0, 1), u".");  // the comment line
  FirstLevelDomainSet set;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::u16string& zone = lines[i];
    // Must stop the test, as zone[0] is read next. The number shown is i + 1 because editors count
    // lines from 1.
    ASSERT_GE(zone.size(), 3u) << "line " << i + 1;
    EXPECT_EQ(zone[0], u'.');
    for (std::size_t k = 1; k < zone.size(); ++k) {
      EXPECT_TRUE(zone[k] >= u'a' && zone[k] <= u'z') << Utf16ToUtf8(zone);
    }
    set.AddZoneLine(zone);
  }
  // Each line after the comment was added as a zone, so a smaller set means that a line was
  // repeated.
  EXPECT_EQ(set.size(), lines.size() - 1);  // no duplicates
  EXPECT_GT(set.size(), 1000u);
  for (const char16_t* zone : {u".com", u".org", u".net", u".uk", u".de", u".jp", u".za"}) {
    EXPECT_TRUE(set.Contains(zone)) << Utf16ToUtf8(zone);
  }
}

TEST(DefaultLists, KnownDomains) {
  const std::string bytes = ReadBytes(PLK_SOURCE_DIR "/resources/domains.txt");
  ASSERT_FALSE(bytes.empty());
  // Lines gets this file from its first byte, with no mark cut off as for Zones.txt.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  KnownDomainTable table;
  for (const std::u16string& line : Lines(bytes)) table.AddLine(line);
  ASSERT_FALSE(table.empty());

  FirstLevelDomainSet zones;
  // The byte order mark is left on here; it touches only the first line, which holds no zone.
  for (const std::u16string& line : Lines(ReadBytes(PLK_SOURCE_DIR "/resources/Zones.txt"))) {
    zones.AddZoneLine(line);
  }
  std::set<std::u16string> seen;
  for (const auto& [header, entries] : table.groups()) {
    // Entries placed before the first header would have the empty header, which is not a zone, and
    // so fail here too.
    EXPECT_TRUE(zones.Contains(header)) << Utf16ToUtf8(header);
    for (const std::u16string& entry : entries) {
      // An entry without a dot could never match; one held twice would only
      // ever complete with its first group.
      EXPECT_NE(entry.find(u'.'), std::u16string::npos) << Utf16ToUtf8(entry);
      EXPECT_TRUE(seen.insert(entry).second) << Utf16ToUtf8(entry);
      std::u16string line = u"user@" + entry;
      // Completing works only if the entry is stored in a form the lookup can reach, so each one
      // is run through it.
      table.RecoverByKnownDomains(line);
      EXPECT_EQ(line, u"user@" + entry + header);
    }
  }
}

}  // namespace
}  // namespace plk
