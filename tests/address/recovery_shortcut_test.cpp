// The quick answers of the line recovery: clean lines that are recognised by
// their shape and left alone without running the rules, and the decoration
// rows that are skipped when their anchor unit is absent. These tests pin the
// borders of both: every near miss must still go through the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "address/decorations.h"
#include "address/recovery.h"
#include "address/unit_search.h"
#include "app/text.h"

namespace plk {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

RecoveryOptions AllOptions() {
  RecoveryOptions options;
  options.remove_subject = true;
  options.add_mailbox = true;
  options.mailbox = u"info";
  return options;
}

TEST(RecoveryShortcut, CleanShapesComeBackAsTheyAreInOnePass) {
  const std::vector<std::string> clean = {
      "john.smith@example.org",
      "o'neil+news_2~x-y@mail-1.example.co.uk",
      ".john@example.org",
      "john@example.com",
      "john@example.co",
      "<john@example.org>",
      "John Smith <john@example.org>",
      "J\xC3\xB6rg M\xC3\xBCller <jm@example.de>",
      "Dr. J. O'Neil-Smith <j@example.org>",
      "\"Smith, John\" <john@example.org>",
      "\"\" <john@example.org>",
      "\"a; b & c\" <john@example.org>",
      "john@www.example.org",
      "http <john@example.org>",
  };
  for (const std::string& input : clean) {
    std::u16string line = U16(input);
    EXPECT_EQ(RecoverLineCountingPasses(line, AllOptions()), 1) << input;
    EXPECT_EQ(Utf16ToUtf8(line), input);
  }
}

// Every line of the shipped sample list and of the correction fixture, under
// each combination of the options: the quick answer for clean lines gives
// exactly what the rules give.
TEST(RecoveryShortcut, AgreesWithTheRulesOnListLines) {
  std::vector<std::u16string> lines;
  for (const char* file : {PLK_SOURCE_DIR "/examples/sample-list.txt",
                           PLK_TEST_DATA_DIR "/correct_damaged.txt"}) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::string text;
    while (std::getline(in, text)) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      lines.push_back(U16(text));
    }
  }
  ASSERT_GT(lines.size(), 20u);
  for (int mask = 0; mask < 8; ++mask) {
    RecoveryOptions options;
    options.remove_subject = (mask & 1) != 0;
    options.add_mailbox = (mask & 2) != 0;
    options.mailbox = u"info";
    options.remove_custom = (mask & 4) != 0;
    options.custom = u"XYZ";
    int answered = 0;
    for (const std::u16string& input : lines) {
      std::u16string quick = input;
      std::u16string by_rules = input;
      RecoverLine(quick, options);
      RecoverLineByRules(by_rules, options);
      EXPECT_EQ(Utf16ToUtf8(quick), Utf16ToUtf8(by_rules)) << Utf16ToUtf8(input);
      answered += quick == input;
    }
    EXPECT_GT(answered, 0);
  }
}

TEST(RecoveryShortcut, NearMissesStillGoThroughTheRules) {
  const std::vector<Case> cases = {
      {"zone glued to .com", "john@example.community", "john@example.com"},
      {"zone glued to .org, upper case", "john@example.ORGANIC", "john@example.ORG"},
      {"fake suffix", "john@example.org.nospam", "john@example.org"},
      {"fake suffix in brackets", "John <john@example.org.invalid>", "John <john@example.org>"},
      {"trailing dot", "john@example.org.", "john@example.org"},
      {"trailing hyphen in brackets", "<john@example.org->", "<john@example.org>"},
      {"no blank before the bracket", "John<john@example.org>", "John <john@example.org>"},
      {"two blanks before the bracket", "John  <john@example.org>", "John <john@example.org>"},
      {"two blanks in the name", "John  Smith <john@example.org>", "John Smith <john@example.org>"},
      {"blank before the name", " John <john@example.org>", "John <john@example.org>"},
      {"two blanks after a quoted name", "\"John\"  <john@example.org>",
       "\"John\" <john@example.org>"},
      {"blanks around", "  john@example.org  ", "john@example.org"},
      {"separator", "john@example.org;", "john@example.org"},
      {"percent sign", "john%20@example.org", "john@example.org"},
      {"entity", "john@example.org&nbsp;", "john@example.org"},
      {"address in front of a name", "john@example.org <John>", "\"John\" <john@example.org>"},
      {"bare domain", "example.org", "info@example.org"},
      {"subject", "john@example.org ?subject=Hi&body=Yo", "john@example.org "},
  };
  for (const Case& c : cases) {
    std::u16string line = U16(c.input);
    RecoverLine(line, AllOptions());
    EXPECT_EQ(Utf16ToUtf8(line), c.expected) << c.what << ": " << c.input;
  }
}

TEST(RecoveryShortcut, CustomTextInACleanLineIsStillRemoved) {
  RecoveryOptions options = AllOptions();
  options.remove_custom = true;
  options.custom = u"XYZ";
  std::u16string line = u"John <joXYZhn@example.org>";
  RecoverLine(line, options);
  EXPECT_EQ(line, u"John <john@example.org>");
}

// The decoration rows and the spam-trap searches are skipped when the text
// lacks their anchor unit (ASCII punctuation or a digit of the pattern). That
// is sound only while no unit other than the anchor itself lower-cases to it.
TEST(RecoveryShortcut, NoOtherUnitLowerCasesToAnAnchor) {
  const std::u16string anchors = u"@#|!_=:&/%-[4";
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    if (anchors.find(unit) != std::u16string::npos) continue;
    EXPECT_EQ(anchors.find(ToLowerUnit(unit)), std::u16string::npos) << "U+" << std::hex << c;
  }
}

TEST(RecoveryShortcut, FakeSuffixLengthAgreesWithTheRemoval) {
  const std::vector<Case> cases = {
      {"suffix", "john@example.org.NoSpam", "john@example.org"},
      {"suffix before a bracket", "<john@example.org.bounce>", "<john@example.org>"},
      {"longest form", "john@example.org.no.spam.please", "john@example.org"},
      {"whole text is no suffix", ".yes", ".yes"},
      {"kelvin sign folds to k", "john@example.org.loopbac\xE2\x84\xAA", "john@example.org"},
      {"no suffix", "john@example.org", "john@example.org"},
      {"bracket alone", ">", ">"},
  };
  for (const Case& c : cases) {
    const std::u16string input = U16(c.input);
    std::u16string text = input;
    RemoveFakeSuffix(text);
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.what;
    EXPECT_EQ(FakeSuffixLength(input), input.size() - text.size()) << c.what;
  }
}

// The searches the rules use answer exactly what the standard ones answer,
// at every length around the eight-unit blocks and from every start.
TEST(UnitSearch, AgreesWithTheStandardSearches) {
  std::mt19937 rng(5);
  const std::u16string alphabet = u"ab@<\u00e9";
  for (int round = 0; round < 3000; ++round) {
    std::u16string text(rng() % 40, u'a');
    for (char16_t& c : text) c = alphabet[rng() % alphabet.size()];
    std::u16string pattern(rng() % 4, u'a');
    for (char16_t& c : pattern) c = alphabet[rng() % alphabet.size()];
    const std::u16string_view view(text);
    for (std::size_t from = 0; from <= text.size() + 2; ++from) {
      for (const char16_t unit : alphabet) {
        ASSERT_EQ(FindUnit(view, unit, from), view.find(unit, from));
      }
      ASSERT_EQ(FindText(view, pattern, from), view.find(pattern, from));
    }
    for (const char16_t unit : alphabet) {
      ASSERT_EQ(CountUnit(view, unit),
                static_cast<std::size_t>(std::count(view.begin(), view.end(), unit)));
    }
  }
}

}  // namespace
}  // namespace plk
