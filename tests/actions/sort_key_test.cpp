#include "actions/sort_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "actions/sort_key_table.h"
#include "address/parser.h"
#include "app/text.h"
#include "engine/parallel_sort.h"

namespace plk {
namespace {

std::u16string ToUpper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

std::u16string KeyOf(SortKey sort_type, std::u16string_view line) {
  AddressLine record;
  EXPECT_TRUE(ParseLine(line, record, nullptr)) << Utf16ToUtf8(line);
  std::u16string key;
  MakeSortKey(sort_type, line, record, key);
  return key;
}

TEST(MakeSortKey, EveryTypeOnLinesOfEveryShape) {
  const struct {
    SortKey type;
    const char* line;
    const char* key;
  } cases[] = {
      // Whole line: leading text stays, trailing blanks, tabs and CR go.
      {SortKey::kLine, "\"Doe, Jane\" <J@Example.ORG>  \t\r", "\"doe, jane\" <j@example.org>"},
      {SortKey::kLine, "  John <a@example.org>> ", "  john <a@example.org>>"},
      {SortKey::kLine, "ÉLODIE Ω <e@example.org>", "élodie ω <e@example.org>"},
      // Address: only the address, lower-cased.
      {SortKey::kAddress, "John <B@Example.ORG>  ", "b@example.org"},
      {SortKey::kAddress, "x.y+z@sub.example.org, other@example.org", "x.y+z@sub.example.org"},
      // Domain: everything after the '@' to the end of the line, less
      // trailing blanks and '>'.
      {SortKey::kDomain, "John <a@Mail.Example.org>", "mail.example.org"},
      {SortKey::kDomain, "a@Example.org (The Boss) > \t", "example.org (the boss)"},
      {SortKey::kDomain, "a@example.org, b@example.net", "example.org, b@example.net"},
      // First-level domain: after the last '.' or '@' of the domain text.
      {SortKey::kFirstLevel, "a@mail.example.ORG", "org"},
      {SortKey::kFirstLevel, "a@example.org (x.y)", "y)"},
      {SortKey::kFirstLevel, "a@example.org (see b@nowhere)", "nowhere)"},
      {SortKey::kFirstLevel, "a@example.org.", ""},
      // Second-level domain: back to the last-but-one '.', or to an '@' met
      // before any '.'; a scan reaching the start keeps the whole text.
      {SortKey::kSecondLevel, "a@mail.example.org", "example.org"},
      {SortKey::kSecondLevel, "John <a@Example.ORG>", "example.org"},
      {SortKey::kSecondLevel, "a@x.example.co.uk", "co.uk"},
      {SortKey::kSecondLevel, "a@example.org (see b@nowhere)", "nowhere)"},
      {SortKey::kSecondLevel, "a@.example.org", ".example.org"},
      {SortKey::kFirstLevel, "a@.example.org", "org"},
      // Unknown types: every key empty.
      {static_cast<SortKey>(5), "a@example.org", ""},
      {static_cast<SortKey>(-1), "a@example.org", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(KeyOf(c.type, U16(c.line))), c.key)
        << static_cast<int>(c.type) << " " << c.line;
  }
}

TEST(MakeSortKey, RecordThatDoesNotFitItsLineIsCutToTheLine) {
  AddressLine record;
  record.address_offset = 40;
  record.address_length = 20;
  std::u16string key = u"old";
  for (int number = 0; number <= 5; ++number) {
    const auto type = static_cast<SortKey>(number);
    MakeSortKey(type, u"short@example.org", record, key);
    if (type == SortKey::kLine) {
      EXPECT_EQ(key, u"short@example.org");
    } else {
      EXPECT_EQ(key, u"") << number;
    }
  }
  record.address_offset = 2;
  MakeSortKey(SortKey::kAddress, u"ab@example.org", record, key);
  EXPECT_EQ(key, u"@example.org");
}

TEST(CompareSortKeys, UnitsAsUnsignedNumbersAndShorterPrefixFirst) {
  const struct {
    std::u16string a;
    std::u16string b;
    int sign;
  } cases[] = {
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"abc", u"abc", 0},
      {u"abc", u"abcd", -1},
      {u"\"x", u"<x", -1},    // 0x22 before 0x3C
      {u"<x", u"ax", -1},     // 0x3C before letters
      {u"z", u"\u00e9", -1},  // 0x7A before 0xE9
      {u"\u7fff", std::u16string(1, char16_t{0xD800}), -1},
      {std::u16string(1, char16_t{0xD800}), u"\uffff", -1},
      {u"ab\uffff", u"ac", -1},
  };
  for (const auto& c : cases) {
    const int forward = CompareSortKeys(c.a, c.b);
    const int backward = CompareSortKeys(c.b, c.a);
    EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << Utf16ToUtf8(c.a) << " " << Utf16ToUtf8(c.b);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
  }
}

// The compact table must order keys exactly as CompareSortKeys orders the
// lower-cased keys: checked on random keys from every unit range, with many
// shared prefixes, embedded zero units and keys around the 8-byte head.
TEST(SortKeyTable, OrdersLikeTheKeyComparisonInBothDirections) {
  std::mt19937 random(1234);
  std::u16string alphabet = u"aAbB.@ \"<\u00e9\u00c9\u03a9\u07ff\u0800\uffff";
  // Zero, the edges of the 1-, 2- and 3-byte stored forms, surrogates, and
  // units whose lower case is ASCII (KELVIN SIGN, capital I with dot).
  alphabet += {char16_t{0},      char16_t{0x7E},   char16_t{0x7F},   char16_t{0x80},
               char16_t{0x387E}, char16_t{0x387F}, char16_t{0x3880}, char16_t{0xD800},
               char16_t{0xDFFF}, char16_t{0x212A}, char16_t{0x0130}};
  std::vector<std::u16string> keys;
  for (int i = 0; i < 3000; ++i) {
    // Shared beginnings, within and beyond the two words of an item.
    const char16_t* const starts[] = {u"", u"abcdefg", u"abcdefghijklmnopqrstuvw"};
    std::u16string key = starts[i % 3];
    const int length = static_cast<int>(random() % 20);
    for (int j = 0; j < length; ++j) key.push_back(alphabet[random() % alphabet.size()]);
    keys.push_back(key);
  }
  for (const bool descending : {false, true}) {
    SortKeyTable table;
    table.Reserve(keys.size(), 12);
    for (std::size_t i = 0; i < keys.size(); ++i) table.Add(keys[i], static_cast<std::uint32_t>(i));
    table.Sort(descending);
    ASSERT_EQ(table.size(), keys.size());
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < table.size(); ++i) seen.insert(table.record(i));
    EXPECT_EQ(seen.size(), keys.size());  // a permutation
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
      const std::u16string a = ToLower(keys[table.record(i)]);
      const std::u16string b = ToLower(keys[table.record(i + 1)]);
      const int c = CompareSortKeys(a, b);
      EXPECT_TRUE(descending ? c >= 0 : c <= 0)
          << "place " << i << ": " << Utf16ToUtf8(a) << " / " << Utf16ToUtf8(b);
    }
  }
}

// Equal keys (letter case differing, long keys with tail words) come out in
// the order of their records in both directions, on one worker exactly as on
// several: the ties are broken by list order, not left to the algorithm.
TEST(SortKeyTable, EqualKeysKeepListOrderOnAnyNumberOfWorkers) {
  const std::u16string keys[] = {u"b@example.org", u"A@example.org", u"B@EXAMPLE.ORG",
                                 u"a-rather-long-mailbox@a-long-domain.example.org",
                                 u"A-RATHER-LONG-MAILBOX@A-LONG-DOMAIN.EXAMPLE.ORG"};
  constexpr std::size_t kCount = kMinParallelSortPart * 5;  // enough to use 4 workers
  for (const bool descending : {false, true}) {
    for (unsigned workers : {1u, 4u}) {
      SCOPED_TRACE(::testing::Message()
                   << "descending " << descending << ", " << workers << " workers");
      auto key_of = [&keys](std::size_t record) { return keys[record * 7 % std::size(keys)]; };
      SortKeyTable table;
      for (std::size_t i = 0; i < kCount; ++i) table.Add(key_of(i), static_cast<std::uint32_t>(i));
      table.Sort(descending, workers);
      ASSERT_EQ(table.size(), kCount);
      for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const int c =
            CompareSortKeys(ToLower(key_of(table.record(i))), ToLower(key_of(table.record(i + 1))));
        ASSERT_TRUE(descending ? c >= 0 : c <= 0) << i;
        if (c == 0) {
          ASSERT_LT(table.record(i), table.record(i + 1)) << i;
        }
      }
    }
  }
}

// Keys that end just before, at and after every 8-byte word boundary, with
// zero units at the end (the stored form pads with zero bytes) and capitals.
TEST(SortKeyTable, KeysAroundTheWordBoundaries) {
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::u16string> keys;
  for (std::size_t n = 0; n <= 34; ++n) {
    keys.push_back(text.substr(0, n));
    keys.push_back(text.substr(0, n) + char16_t{0});
    keys.push_back(text.substr(0, n) + char16_t{0} + char16_t{0});
    keys.push_back(ToUpper(text.substr(0, n)) + u"\u00e9");
  }
  for (const bool descending : {false, true}) {
    SortKeyTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) table.Add(keys[i], static_cast<std::uint32_t>(i));
    table.Sort(descending);
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
      const int c =
          CompareSortKeys(ToLower(keys[table.record(i)]), ToLower(keys[table.record(i + 1)]));
      EXPECT_TRUE(descending ? c > 0 : c < 0) << i;  // no two keys are equal
    }
  }
  SortKeyTable table;
  EXPECT_TRUE(table.Add(u"b", 0));
  table.Clear();
  EXPECT_EQ(table.size(), 0u);
}

// A table joined from parts (as the sort's workers build it: each part a run
// of records, reset and reused) sorts exactly as the table built in one go,
// for keys that end in the head words, at their end and in the tail words.
TEST(SortKeyTable, JoinedFromPartsSortsAsBuiltInOneGo) {
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789@\u00e9\u0800";
  std::vector<std::u16string> keys;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    keys.push_back(text.substr(0, n));
    keys.push_back(ToUpper(text.substr(text.size() - n)));
    keys.push_back(text.substr(0, n));  // equal keys: list order decides
  }
  SortKeyTable whole;
  for (std::size_t i = 0; i < keys.size(); ++i) whole.Add(keys[i], static_cast<std::uint32_t>(i));
  for (const std::size_t part_size : {std::size_t{1}, std::size_t{7}, keys.size()}) {
    SCOPED_TRACE(part_size);
    SortKeyTable joined;
    SortKeyTable part;
    for (std::size_t begin = 0; begin < keys.size(); begin += part_size) {
      part.Reset();
      const std::size_t end = std::min(keys.size(), begin + part_size);
      for (std::size_t i = begin; i < end; ++i) part.Add(keys[i], static_cast<std::uint32_t>(i));
      for (std::size_t i = 0; i < part.size(); ++i) ASSERT_TRUE(joined.AddFrom(part, i));
    }
    for (const bool descending : {false, true}) {
      SortKeyTable one = whole;
      SortKeyTable two = joined;
      one.Sort(descending);
      two.Sort(descending);
      ASSERT_EQ(two.size(), one.size());
      for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(two.record(i), one.record(i)) << i;
    }
  }
}

}  // namespace
}  // namespace plk
