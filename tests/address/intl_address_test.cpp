#include "address/intl_address.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "address/domain_lists.h"
#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

// Whether `line` is one whole address for the parser with `syntax`.
bool WholeAddress(std::u16string_view line, AddressSyntax syntax, AddressLine* out = nullptr) {
  AddressLine record;
  if (!ParseLine(line, record, nullptr, syntax)) return false;
  if (out != nullptr) *out = record;
  return record.address_offset == 0 && record.address_length == line.size();
}

struct IntlCase {
  const char* address;  // UTF-8
  bool valid;           // with the international syntax
  // Why the reference validator answers otherwise (empty: it agrees).
  const char* reference_differs = "";
};

// Addresses in many scripts, with IDN domains and IDN top-level domains, and
// ones the IDNA rules or the local-part rules reject.
const std::vector<IntlCase>& IntlCases() {
  static const std::vector<IntlCase> cases = {
      // Latin with diacritics.
      {"jürgen@bücher.de", true},
      {"JÜRGEN@BÜCHER.DE", true},
      {"user@xn--bcher-kva.de", true},
      {"jürgen@xn--bcher-kva.de", true},
      {"françois.lefèvre@exemple.fr", true},
      {"josé@ñandú.com.ar", true},
      // Cyrillic, with the top-level domain in either form.
      {"иван@пример.рф", true},
      {"user@пример.xn--p1ai", true},
      {"иван@xn--e1afmkfd.xn--p1ai", true},
      // Greek.
      {"γιάννης@παράδειγμα.ελ", true},
      // Arabic and Hebrew (right to left).
      {"محمد@مثال.مصر", true},
      {"דוד@דוגמה.ישראל", true},
      // Devanagari (vowel signs are marks) and Thai.
      {"राम@उदाहरण.भारत", true},
      {"สมชาย@ตัวอย่าง.ไทย", true},
      // Chinese, Japanese, Korean.
      {"用户@例子.广告", true},
      {"用户@例子.中国", true},
      {"さくら@例え.みんな", true},
      {"山田太郎@日本.jp", true},
      {"홍길동@예시.한국", true},
      // A character beyond the first plane in the local part.
      {"\xF0\xA0\x9C\x8E@example.com", true},
      // Latin and Cyrillic in one label: IDNA 2008 allows it.
      {"x@latinкириллица.com", true},
      // Rejected: a label that begins with a combining mark, a local part
      // that begins with one, a broken A-label, a hyphen at a label's end,
      // Latin letters in a right-to-left label (the bidi rule), a label of
      // more than 63 bytes in its xn-- form.
      {"a@\xCC\x88"
       "bücher.de",
       false},
      {"\xCC\x88"
       "a@bücher.de",
       false},
      {"a@xn--zz.de", false},
      {"user@bücher-.de", false},
      {"user@abcمثال.com", false},
      {"user@üüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüüü.de", false},
      // No top-level domain of two letters.
      {"用户@例子.x", false, "accepts a one-letter top-level domain; the grammar wants two"},
      {"a@b.c", false, "accepts a one-letter top-level domain; the grammar wants two"},
      // The ASCII grammar's own liberties stay (lists parse as before).
      {"a..b@example.com", true, "rejects two dots in a row; the ASCII grammar takes them"},
      {"ü..b@example.com", true, "rejects two dots in a row; the ASCII grammar takes them"},
  };
  return cases;
}

TEST(IntlAddress, ScriptsAndRejections) {
  for (const IntlCase& c : IntlCases()) {
    const std::u16string line = U16(c.address);
    EXPECT_EQ(WholeAddress(line, AddressSyntax::kInternational), c.valid) << c.address;
  }
}

TEST(IntlAddress, AsciiSyntaxTakesNoInternationalAddress) {
  for (const char* address : {"jürgen@bücher.de", "иван@пример.рф", "用户@例子.广告",
                              "user@пример.xn--p1ai", "홍길동@예시.한국"}) {
    EXPECT_FALSE(WholeAddress(U16(address), AddressSyntax::kAscii)) << address;
  }
}

TEST(IntlAddress, BrokenUtf16IsNoAddress) {
  // Lone surrogates (bytes that were no valid UTF-8) never make an address.
  for (const char16_t unit : {char16_t{0xD800}, char16_t{0xDC00}}) {
    std::u16string line = u"ab";
    line.push_back(unit);
    line += u"@b\u00fccher.de";
    EXPECT_FALSE(WholeAddress(line, AddressSyntax::kInternational));
    std::u16string domain = u"a@b";
    domain.push_back(unit);
    domain += u"cher.de";
    EXPECT_FALSE(WholeAddress(domain, AddressSyntax::kInternational));
  }
}

// The same verdicts as Debian's email validator (python3-email-validator),
// deliverability checks off, except where the table says why not.
TEST(IntlAddress, AgreesWithReferenceValidator) {
  const char* kPython = "/usr/bin/python3";
  if (!std::filesystem::exists(kPython) ||
      std::system("/usr/bin/python3 -c 'import email_validator' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-email-validator is not installed";
  }
  const std::filesystem::path input =
      std::filesystem::temp_directory_path() / ("plk-intl-" + std::to_string(::getpid()));
  {
    std::ofstream out(input, std::ios::binary);
    for (const IntlCase& c : IntlCases()) out << c.address << '\n';
  }
  const std::string command =
      std::string(kPython) +
      " -c 'import sys\n"
      "from email_validator import validate_email, EmailNotValidError\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\").read().splitlines():\n"
      "  try:\n"
      "    validate_email(line, check_deliverability=False); print(\"ok\")\n"
      "  except EmailNotValidError: print(\"bad\")\n' " +
      input.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> verdicts;
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string verdict(buffer);
    while (!verdict.empty() && verdict.back() == '\n') verdict.pop_back();
    verdicts.push_back(verdict);
  }
  ::pclose(pipe);
  std::filesystem::remove(input);
  ASSERT_EQ(verdicts.size(), IntlCases().size());
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const IntlCase& c = IntlCases()[i];
    const bool reference = verdicts[i] == "ok";
    const bool differs = *c.reference_differs != '\0';
    EXPECT_EQ(reference != c.valid, differs) << c.address << ": reference says " << verdicts[i];
  }
}

// Forms of one address are one address: the same key and equal texts.
TEST(IntlAddress, FormsOfOneAddressCompareEqual) {
  const std::vector<std::vector<const char*>> same = {
      {"jürgen@bücher.de", "JÜRGEN@BÜCHER.DE", "jürgen@xn--bcher-kva.de", "Jürgen@XN--BCHER-KVA.DE",
       // "ü" written as "u" and a combining diaeresis (NFD).
       "ju\xCC\x88rgen@bu\xCC\x88"
       "cher.de"},
      {"user@xn--bcher-kva.de", "USER@bücher.de", "user@BÜCHER.de"},
      {"иван@пример.рф", "ИВАН@ПРИМЕР.РФ", "иван@xn--e1afmkfd.xn--p1ai"},
      // Full case folding: "ß" is "ss", final sigma is sigma.
      {"straße@example.de", "STRASSE@example.de"},
      {"ΟΔΥΣΣΕΥΣ@example.gr", "οδυσσευς@example.gr", "οδυσσευσ@example.gr"},
  };
  for (const auto& group : same) {
    AddressLine first;
    ASSERT_TRUE(WholeAddress(U16(group[0]), AddressSyntax::kInternational, &first)) << group[0];
    for (const char* other : group) {
      AddressLine record;
      ASSERT_TRUE(WholeAddress(U16(other), AddressSyntax::kInternational, &record)) << other;
      EXPECT_EQ(record.key, first.key) << group[0] << " / " << other;
      EXPECT_TRUE(SameAddressText(U16(group[0]), U16(other), AddressSyntax::kInternational))
          << group[0] << " / " << other;
    }
  }
  const std::vector<std::pair<const char*, const char*>> different = {
      {"jürgen@bücher.de", "jurgen@bucher.de"},
      {"jürgen@bücher.de", "jürgen@bücher.at"},
      {"иван@пример.рф", "ivan@пример.рф"},
      {"用户@例子.广告", "用户@例子.中国"},
  };
  for (const auto& [a, b] : different) {
    EXPECT_FALSE(SameAddressText(U16(a), U16(b), AddressSyntax::kInternational)) << a << " / " << b;
  }
  // The ASCII syntax compares letter case aside, unit by unit, as before.
  EXPECT_FALSE(
      SameAddressText(u"user@xn--bcher-kva.de", U16("user@bücher.de"), AddressSyntax::kAscii));
  EXPECT_TRUE(SameAddressText(u"User@Example.org", u"user@example.ORG", AddressSyntax::kAscii));
}

// An ASCII line gives the same record in either syntax, unless its domain
// holds an "xn--" label.
TEST(IntlAddress, AsciiLinesParseAlikeInBothSyntaxes) {
  std::mt19937 random(20261219);
  const std::string alphabet = "abcXYZ019.-_%+@<>\" \t;,()";
  std::size_t valid = 0;
  for (int i = 0; i < 50000; ++i) {
    std::u16string line;
    const std::size_t length = random() % 40;
    for (std::size_t k = 0; k < length; ++k) line.push_back(alphabet[random() % alphabet.size()]);
    if (i % 3 == 0) line += u" Name <user.name@mail.example.org>";
    AddressLine ascii;
    AddressLine intl;
    ascii.position = intl.position = 0;
    const bool a = ParseLine(line, ascii, nullptr, AddressSyntax::kAscii);
    const bool b = ParseLine(line, intl, nullptr, AddressSyntax::kInternational);
    ASSERT_EQ(a, b) << Utf16ToUtf8(line);
    if (!a) continue;
    ++valid;
    EXPECT_EQ(ascii.key, intl.key) << Utf16ToUtf8(line);
    EXPECT_EQ(ascii.flags, intl.flags) << Utf16ToUtf8(line);
    EXPECT_EQ(ascii.address_offset, intl.address_offset) << Utf16ToUtf8(line);
    EXPECT_EQ(ascii.address_length, intl.address_length) << Utf16ToUtf8(line);
    EXPECT_EQ(ascii.name_offset, intl.name_offset) << Utf16ToUtf8(line);
    EXPECT_EQ(ascii.name_length, intl.name_length) << Utf16ToUtf8(line);
  }
  EXPECT_GT(valid, 10000u);
  // An "xn--" top-level domain is only taken whole by the international syntax.
  AddressLine record;
  ASSERT_TRUE(ParseLine(u"a@b.xn--p1ai", record, nullptr, AddressSyntax::kAscii));
  EXPECT_EQ(record.address_length, 6u);  // a@b.xn
  ASSERT_TRUE(ParseLine(u"a@b.xn--p1ai", record, nullptr, AddressSyntax::kInternational));
  EXPECT_EQ(record.address_length, 12u);
}

TEST(IntlAddress, ZonesInEitherForm) {
  FirstLevelDomainSet zones;
  zones.AddZoneLine(u".com");
  zones.AddZoneLine(U16(".рф"));
  zones.AddZoneLine(u".XN--FIQS8S");  // .中国
  EXPECT_EQ(zones.size(), 3u);
  const std::vector<std::pair<const char*, bool>> cases = {
      {"иван@пример.рф", true},       {"user@пример.xn--p1ai", true}, {"user@例子.中国", true},
      {"user@例子.xn--fiqs8s", true}, {"user@例子.广告", false},      {"user@example.com", true},
      {"user@example.org", false},
  };
  for (const auto& [address, held] : cases) {
    AddressLine record;
    EXPECT_EQ(ParseLine(U16(address), record, &zones, AddressSyntax::kInternational), held)
        << address;
  }
}

TEST(IntlAddress, DomainConversions) {
  std::u16string out;
  ASSERT_TRUE(DomainToAscii(U16("BÜCHER.de"), out));
  EXPECT_EQ(out, u"xn--bcher-kva.de");
  ASSERT_TRUE(DomainToUnicode(u"xn--e1afmkfd.xn--p1ai", out));
  EXPECT_EQ(Utf16ToUtf8(out), "пример.рф");
  EXPECT_FALSE(DomainToAscii(u"", out));
  EXPECT_FALSE(DomainToAscii(U16("a..bücher.de"), out));
}

}  // namespace
}  // namespace plk
