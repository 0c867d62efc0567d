// Compares the hand-written matchers of the two parser expressions with the
// standard library's ECMAScript engine on many generated lines and on the
// example lines of the address engine. The engine recurses per unit and reads
// non-ASCII white space through the C++ locale, so the comparison keeps lines
// short and leaves out lines where the locale's white space differs from
// ECMAScript's; address_pattern_test.cpp covers those by hand.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "address/address_pattern.h"
#include "app/text.h"

namespace plk {
namespace {

const wchar_t kAddressExpression[] = L"(<?)([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64})";
const wchar_t kNameExpression[] = L"\\s*(\"?)([^\"<]+)\"?\\s+<";

std::wstring Widen(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// What std::wregex says, in the shape of the hand-written results.
struct Outcome {
  bool found = false;
  bool group1 = false;
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t match_start = 0;
  std::size_t match_end = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (!o.found) return os << "no match";
  return os << "group1=" << o.group1 << " group2=[" << o.start << "," << o.length << "] match=["
            << o.match_start << "," << o.match_end << ")";
}

Outcome FromRegex(const std::wregex& re, const std::wstring& text) {
  std::wsmatch m;
  Outcome o;
  if (!std::regex_search(text, m, re)) return o;
  o.found = true;
  o.group1 = m.length(1) == 1;
  o.start = static_cast<std::size_t>(m.position(2));
  o.length = static_cast<std::size_t>(m.length(2));
  o.match_start = static_cast<std::size_t>(m.position(0));
  o.match_end = o.match_start + static_cast<std::size_t>(m.length(0));
  return o;
}

Outcome FromAddress(const std::optional<AddressMatch>& m) {
  Outcome o;
  if (!m) return o;
  o = {true, m->angle, m->start, m->length, m->match_start(), m->match_end()};
  return o;
}

Outcome FromName(const std::optional<NameMatch>& m) {
  Outcome o;
  if (!m) return o;
  o = {true, m->quoted, m->start, m->length, m->match_start, m->match_end};
  return o;
}

// True when the regex engine's \s (through the C++ locale) and ECMAScript
// white space agree on every unit of the line.
bool SpacesAgree(std::u16string_view line) {
  static const std::regex_traits<wchar_t> traits;
  static const auto space = [] {
    const wchar_t name[] = L"s";
    return traits.lookup_classname(name, name + 1);
  }();
  for (char16_t c : line) {
    if (traits.isctype(static_cast<wchar_t>(c), space) != IsEcmaSpace(c)) return false;
  }
  return true;
}

class Differential : public ::testing::Test {
 protected:
  // Compares both matchers on `line`, and the name matcher also on the part
  // of the line the parser hands it. Returns false after a reported mismatch.
  bool Compare(std::u16string_view line) {
    const std::wstring wide = Widen(line);
    const Outcome expected_address = FromRegex(address_re_, wide);
    const std::optional<AddressMatch> address = FindAddressPattern(line);
    const Outcome actual_address = FromAddress(address);
    EXPECT_EQ(actual_address, expected_address) << "address pattern on: " << Utf16ToUtf8(line);
    if (actual_address != expected_address) return false;
    if (actual_address.found) ++address_matches_;
    if (!SpacesAgree(line)) {
      ++skipped_;
      return true;
    }
    std::vector<std::u16string_view> inputs{line};
    if (address && address->angle) inputs.push_back(line.substr(0, address->start));
    for (std::u16string_view input : inputs) {
      const Outcome expected = FromRegex(name_re_, Widen(input));
      const Outcome actual = FromName(FindNamePattern(input));
      EXPECT_EQ(actual, expected) << "name pattern on: " << Utf16ToUtf8(input);
      if (actual != expected) return false;
      if (actual.found) ++name_matches_;
    }
    ++compared_;
    return true;
  }

  std::wregex address_re_{kAddressExpression, std::regex::ECMAScript};
  std::wregex name_re_{kNameExpression, std::regex::ECMAScript};
  int compared_ = 0;
  int skipped_ = 0;
  int address_matches_ = 0;
  int name_matches_ = 0;
};

// Every example line of the parser, formatter and domain-list behaviour.
TEST_F(Differential, ExampleLines) {
  const std::vector<std::u16string> lines = {
      u"john@example.org",
      u"John Smith <John@Example.org>",
      u"\"Smith, John\" <j.smith@example.org>",
      u"<john@example.org>",
      u"john@example.org (John)",
      u"john@example",
      u"john@example.c",
      u"",
      u"     ",
      u"\t \t",
      u"john@example.zz",
      u"   john@example.org",
      u"\"John Smith\"     <john@example.org>",
      u"John Smith  <john@example.org>",
      u"john@example.org, second@example.net",
      u"john@example.org.",
      u"john@example.org;",
      u"john@example.org <!-- comment -->",
      u"j\u00f6hn@example.org",
      u"john@example.org2",
      u"john@example." + std::u16string(63, u'x'),
      u"john@example." + std::u16string(64, u'x'),
      u"john@example." + std::u16string(65, u'x'),
      u"john@example." + std::u16string(64, u'x') + u"9",
      u"john@example." + std::u16string(64, u'x') + u".de",
      u"John@Example.ORG",
      u"user@example.co",
      u"John <user@example.co> ",
      u"John <user@example.co >",
      u"john@example.ORG",
      u"john@example.orgx",
      u"  <john@example.org>",
      u" \" <john@example.org>",
      u"\"John\" \"Smith\" <john@example.org>",
      u"\"\" <john@example.org>",
      u"a@b.cd",
      u"a@b.c.de",
      u"a@.b.cd",
      u"a@b..cd",
      u"a@-.cd",
      u"@example.org",
      u"john@@example.org",
      u"john@example.org@example.net",
      u"<<john@example.org>>",
      u"John <Smith> <john@example.org>",
      u"John < john@example.org>",
  };
  for (const std::u16string& line : lines) {
    if (!Compare(line)) break;
  }
}

// Random lines of up to 80 units, fixed seed. Three in four are free mixes of
// single characters and pieces; one in four is shaped like a list line (noise,
// a name with or without quotes, blanks, an address in or out of angle
// brackets, noise) with every part drawn at random, so that near misses of
// both expressions are common.
class LineGenerator {
 public:
  std::u16string Next() {
    std::u16string line;
    if (Pick(4) == 0) {
      Shaped(line);
    } else {
      Mixed(line, Pick(13));
    }
    if (line.size() > 80) line.resize(80);
    return line;
  }

 private:
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  template <typename List>
  const auto& PickFrom(const List& list) {
    return list[Pick(std::size(list))];
  }

  void Mixed(std::u16string& line, std::size_t parts) {
    for (std::size_t k = 0; k < parts && line.size() < 80; ++k) {
      const std::size_t kind = Pick(100);
      if (kind == 0) {
        line.push_back(PickFrom(kRare));
      } else if (kind < 60) {
        line.push_back(PickFrom(kSingles));
      } else {
        line += PickFrom(kPieces);
      }
    }
  }

  void Shaped(std::u16string& line) {
    Mixed(line, Pick(3));
    const bool quote = Pick(2) == 0;
    if (quote) line.push_back(u'"');
    Mixed(line, Pick(4));
    if (quote && Pick(4) != 0) line.push_back(u'"');
    line.append(Pick(4), PickFrom(u" \t"));
    const bool angle = Pick(4) != 0;
    if (angle) line.push_back(u'<');
    line += PickFrom(kLocals);
    if (Pick(10) != 0) line.push_back(u'@');
    line += PickFrom(kDomains);
    line += PickFrom(kZones);
    if (angle && Pick(4) != 0) line.push_back(u'>');
    Mixed(line, Pick(3));
  }

  std::mt19937 rng_{20240611};
  static constexpr std::u16string_view kSingles =
      u"abcxyzABCXYZ0189._%+-@@@...<<>>\"\"\"    \t\t,;:()[]!#$&'*/=?^`{|}~\\\n\r\v\f";
  // ECMAScript white space outside ASCII: lines holding it are left out of the
  // comparison (the C++ locale disagrees) and covered by hand.
  static constexpr std::u16string_view kRare = u"\u00a0\u2003\u3000\ufeff";
  static constexpr std::u16string_view kPieces[] = {
      u"john",
      u"J.Smith",
      u"user_1",
      u"a+b",
      u"x%y",
      u"example",
      u"mail-server",
      u"co",
      u".org",
      u".uk",
      u".c",
      u".de",
      u".com",
      u"@",
      u" <",
      u"> ",
      u"\" ",
      u" \"",
      u"   ",
      u"\t",
      u"Smith, John",
      u"<a@b.cd>",
      u"john@example.org",
      u"\u00e9",
      u"\u4e2d",
      u"\u0085",
      u"\u180e",
      u"\xdc80",
  };
  static constexpr std::u16string_view kLocals[] = {u"john", u"j.smith",   u"a", u"x_%+-y",
                                                    u"",     u"jo\u00e9n", u".", u"a b"};
  static constexpr std::u16string_view kDomains[] = {u"example", u"mail.example", u"a",    u"",
                                                     u"-",       u"ex ample",     u"x..y", u"b."};
  static constexpr std::u16string_view kZones[] = {u".org", u".uk",    u".c", u".de9",
                                                   u"",     u".co.uk", u".",  u".Org>x"};
};

TEST_F(Differential, GeneratedLines) {
  LineGenerator generator;
  const int kLines = 110000;
  for (int i = 0; i < kLines; ++i) {
    if (!Compare(generator.Next())) break;
  }
  // The mix must exercise both outcomes of both expressions.
  EXPECT_GT(compared_, kLines * 8 / 10);
  EXPECT_GT(address_matches_, kLines / 10);
  EXPECT_GT(name_matches_, kLines / 10);
  RecordProperty("compared", compared_);
  RecordProperty("address_matches", address_matches_);
  RecordProperty("name_matches", name_matches_);
}

}  // namespace
}  // namespace plk
