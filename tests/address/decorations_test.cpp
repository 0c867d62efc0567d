/*
 * Checks three in-place text cleaners with tables of input and expected output: one strips or
 * translates junk sequences, one cuts a fake ending off an address, one turns spelled-out
 * separators into "@" and ".". Each row is converted to UTF-16, handed to the function under test,
 * and converted back to UTF-8 for the comparison. Rows are independent, since each builds its own
 * string, and some pin down the order in which replacements run.
 */
#include "address/decorations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

// Rows are brace-initialised by position. Input and expected output have the same type, so
// swapping them still compiles and only shows up as a failing row.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// Several rows need a pattern applied until it is gone. In "john@@@example.org" one replacement
// leaves "@@", which must shrink again to "@". Removing the inner "mailto:" from "mamailto:ilto:"
// joins the halves into a new "mailto:", which must go as well. For "/font" and "/td" the brackets
// remain, giving "<>".
TEST(RemoveDecorations, EveryRow) {
  const std::vector<Case> cases = {
      {"@@, repeated", "john@@@example.org", "john@example.org"},
      {"@#", "john@##example.org", "john@example.org"},
      {"#@", "john##@example.org", "john@example.org"},
      {"|@", "john|@example.org", "john@example.org"},
      {"!@", "john!!@example.org", "john@example.org"},
      {"@LDP_NO_SPAM.", "john@LDP_NO_SPAM.example.org", "john@example.org"},
      {"@ldp_no_spam., any case", "john@ldp_No_Spam.example.org", "john@example.org"},
      {"@SPAM=DEATH.", "john@spam=death.example.org", "john@example.org"},
      {"mailto:", "MailTo:john@example.org", "john@example.org"},
      {"mailto: hidden in mailto:", "mamailto:ilto:john@example.org", "john@example.org"},
      {"&quot;", "&quot;John&QUOT; <john@example.org>", "\"John\" <john@example.org>"},
      {"&lt; and &gt;", "&lt;john@example.org&gt;", "<john@example.org>"},
      {"&LT; and &GT;", "John &LT;john@example.org&GT;", "John <john@example.org>"},
      {"&nbsp;, also when it appears again", "john@example.org&nb&nbsp;sp;", "john@example.org"},
      {"/font", "john@example.org</FONT>", "john@example.org<>"},
      {"/td", "john@example.org</td>", "john@example.org<>"},
      {"%20", "John%20Smith%20<john@example.org>", "John Smith <john@example.org>"},
      {"@subject= is overwritten in lower case", "john@example.org@Subject=Hi",
       "john@example.org?subject=Hi"},
      {"case-sensitive rows do not fold", "john@LDP_NO_SPAM.example.org", "john@example.org"},
      {"nothing to do", "John Smith <john@example.org>", "John Smith <john@example.org>"},
      {"empty", "", ""},
  };
  // The expectations are non-fatal, so one bad row is reported with its label and input while the
  // rest still run.
  for (const Case& c : cases) {
    std::u16string text = U16(c.input);
    RemoveDecorations(text);
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.what << ": " << c.input;
  }
}

// "&amp;quot;" stays as it is because "&amp;" is not decoded, so no "&quot;" ever forms.
TEST(RemoveDecorations, RowsRunOnceInTableOrder) {
  // "mailto:" is removed after the "@@" row has finished, so the "@@" it
  // leaves stays; "%20" turned into a blank does not come back.
  const std::vector<Case> cases = {
      {"later row makes an earlier pattern", "john@mailto:@example.org", "john@@example.org"},
      {"&lt; before %20", "&lt;%20john@example.org", "< john@example.org"},
      {"&quot; entity spelled with an entity", "&amp;quot;", "&amp;quot;"},
  };
  for (const Case& c : cases) {
    std::u16string text = U16(c.input);
    RemoveDecorations(text);
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.what << ": " << c.input;
  }
}

// The two ".please" rows end in neither ".nospam" nor ".no.spam", so they pass only if the
// compound ending is recognised as one suffix.
TEST(RemoveFakeSuffix, EverySuffix) {
  const std::vector<Case> cases = {
      {".yes", "john@example.org.yes", "john@example.org"},
      {".this", "john@example.org.this", "john@example.org"},
      {".bounce", "john@example.org.bounce", "john@example.org"},
      {".no.more", "john@example.org.no.more", "john@example.org"},
      {".nospam", "john@example.org.nospam", "john@example.org"},
      {".no.spam", "john@example.org.no.spam", "john@example.org"},
      {".dont.spam", "john@example.org.dont.spam", "john@example.org"},
      {".loopback", "john@example.org.loopback", "john@example.org"},
      {".invalid", "john@example.org.invalid", "john@example.org"},
      {".nospam.please as a whole", "john@example.org.nospam.please", "john@example.org"},
      {".no.spam.please as a whole", "john@example.org.no.spam.please", "john@example.org"},
      {"any case", "john@example.org.NoSpam", "john@example.org"},
  };
  for (const Case& c : cases) {
    std::u16string text = U16(c.input);
    RemoveFakeSuffix(text);
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.what << ": " << c.input;
  }
}

// A final ">" is set aside while the ending is compared, then kept. At least one character must
// remain in front of the suffix: "x.yes" becomes "x", but ".nospam" and ".nospam>" stay unchanged.
// One call cuts one suffix, so ".nospam.nospam" loses only the last.
TEST(RemoveFakeSuffix, ClosingBracketAndLimits) {
  const std::vector<Case> cases = {
      {"closing > stays", "<john@example.org.invalid>", "<john@example.org>"},
      {"name and brackets", "John <john@example.org.nospam.please>", "John <john@example.org>"},
      {"only one suffix", "john@example.org.nospam.nospam", "john@example.org.nospam"},
      {".please alone is no suffix", "john@example.org.please", "john@example.org.please"},
      {"suffix must be shorter than the text", ".nospam", ".nospam"},
      {"... also inside brackets", ".nospam>", ".nospam>"},
      {"one character in front is enough", "x.yes", "x"},
      {"suffix not at the end", "john@example.nospam.org", "john@example.nospam.org"},
      {"> only", ">", ">"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    std::u16string text = U16(c.input);
    RemoveFakeSuffix(text);
    EXPECT_EQ(Utf16ToUtf8(text), c.expected) << c.what << ": " << c.input;
  }
}

struct SeparatorCase {
  const char* what;
  std::string input;
  std::string expected;
  // Expected return value: true when at least one separator was replaced, even if only dots were,
  // as in "john_dot_smith".
  bool replaced;
};

// Blank-framed forms must be tried before bare ones. In "a [at] b [at] c [at] d" the framed row
// uses up the first, giving "a@b", the bare row takes the second but leaves its blanks, giving "b
// @ c", and the third stays. Dot rows replace all occurrences. Matching ignores case, yet the
// surrounding letters keep theirs.
TEST(DecodeSpelledSeparators, EveryRow) {
  const std::vector<SeparatorCase> cases = {
      {"_at_ and _dot_", "john_at_example_dot_org", "john@example.org", true},
      {"_at_ first only", "john_at_example_at_org", "john@example_at_org", true},
      {"_dot_ all", "john_dot_smith_at_example_dot_co_dot_uk", "john.smith@example.co.uk", true},
      {"-dot- all", "john-dot-smith_at_example-dot-org", "john.smith@example.org", true},
      {"blank-framed [at] and [dot]", "john [at] example [dot] org", "john@example.org", true},
      {"bare [at] and [dot]", "john[at]example[dot]org", "john@example.org", true},
      {"any case", "JOHN [AT] EXAMPLE [Dot] ORG", "JOHN@EXAMPLE.ORG", true},
      {"framed and bare [dot] mixed", "john [at] example[dot]co [dot] uk", "john@example.co.uk",
       true},
      {"each at-row replaces one at most", "a [at] b [at] c [at] d", "a@b @ c [at] d", true},
      {"only dots", "john_dot_smith", "john.smith", true},
      {"nothing spelled", "john.example.org", "john.example.org", false},
      {"empty", "", "", false},
  };
  for (const SeparatorCase& c : cases) {
    std::u16string line = U16(c.input);
    EXPECT_EQ(DecodeSpelledSeparators(line), c.replaced) << c.what << ": " << c.input;
    EXPECT_EQ(Utf16ToUtf8(line), c.expected) << c.what << ": " << c.input;
  }
}

// An "@" anywhere blocks decoding, even at the very end of the line or when a spelled form comes
// before it. The result must then be false and the text unchanged, including its "_dot_" parts.
TEST(DecodeSpelledSeparators, LineWithAtIsLeftAlone) {
  for (const char* input : {"john@example_dot_org", "john [at] example.org @", "@_at_"}) {
    std::u16string line = U16(input);
    EXPECT_FALSE(DecodeSpelledSeparators(line)) << input;
    EXPECT_EQ(Utf16ToUtf8(line), input);
  }
}

}  // namespace
}  // namespace plk
