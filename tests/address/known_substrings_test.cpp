/*
 * Feeds single address lines to RemoveKnownSubstrings and checks the text left behind. The results
 * show the stages: the line is trimmed, its @, < and > characters choose the window that may
 * change, spam-trap substrings go, and a candidate token holding a trap word is cut out. A line
 * refused along the way keeps its trimmed text, so many rows expect output equal to input. Each
 * test hands a table to ExpectAll, and no state passes from row to row.
 */
#include "address/known_substrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

// One table row. The texts are UTF-8 but hold only ASCII in these tables, so a length counted in
// bytes equals the length in UTF-16 units.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// Converts each input to a fresh UTF-16 string, because the function edits its argument in place.
// A mismatch does not stop the loop, so one run reports each failing row by its label.
void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::u16string line = U16(c.input);
    RemoveKnownSubstrings(line);
    EXPECT_EQ(Utf16ToUtf8(line), c.expected) << c.what << ": " << c.input;
  }
}

TEST(RemoveKnownSubstrings, TrimsEvenWhenNothingElseHappens) {
  ExpectAll({
      {"empty line", "", ""},
      {"only blanks", " \t\v ", ""},
      {"only trailing junk", ".;. ", ""},
      {"clean address keeps its text", "john.smith@example.org", "john.smith@example.org"},
      {"leading blanks, trailing dots and semicolons", "  john.smith@example.org.; ",
       "john.smith@example.org"},
      {"tabs and vertical tabs", "\t\v john@example.org\t;.\v", "john@example.org"},
      {"dots inside stay", "john.smith@example.org;x", "john.smith@example.org;x"},
      {"a blank beside one @ refuses", "John john.REMOVE@example.org ",
       "John john.REMOVE@example.org"},
  });
}

TEST(RemoveKnownSubstrings, SpamTrapSubstrings) {
  ExpectAll({
      {"nospam4me, then @. collapses", "john@nospam4me.example.org", "john@example.org"},
      {"stop_spam", "john@stop_spam.example.org", "john@example.org"},
      {"spam=death", "john@spam=death.example.org", "john@example.org"},
      {"spam_death, any case", "john@SPAM_Death.example.org", "john@example.org"},
      {"luncheon_meat", "john@luncheon_meat.example.org", "john@example.org"},
      {"remove_this", "john@Remove_This.example.org", "john@example.org"},
      {"!spam eats the following ! - _", "john!spam!-_!@example.org", "john@example.org"},
      {"!spam stops at another character", "john!SPAM-x@example.org", "johnx@example.org"},
      {"repeated until none is left", "johnnospam4me@stop_spam.example.org", "john@example.org"},
      {"only inside the bracket window", "Nospam4me <john@nospam4me.example.org>",
       "Nospam4me <john@example.org>"},
      {"!spam in brackets stops at >", "<john!spam!!@example.org>", "<john@example.org>"},
  });
}

// The number of @, < and > characters decides the window. One @ opens the whole line, three or
// four characters open the text between the brackets if their order fits, and two or five refuse.
// In the last row the dropped dot in "a@.bc" moves the bracketed text one place left after the
// window was set.
TEST(RemoveKnownSubstrings, ChoosesTheWindowByTheSpecialCharacters) {
  ExpectAll({
      {"one @, whole line", "john.smith.REMOVE@example.org", "john.smith@example.org"},
      {"one @ at the start refuses", "@john.smith.jones.REMOVE.org",
       "@john.smith.jones.REMOVE.org"},
      {"one < without @ refuses", "<john.smith.jones.REMOVE", "<john.smith.jones.REMOVE"},
      {"two specials refuse", "john.smith.REMOVE@example.org>", "john.smith.REMOVE@example.org>"},
      {"three: between the brackets", "John <john.REMOVE@example.org>", "John <john@example.org>"},
      {"three without < refuses", "john.smith.REMOVE@example.org>>",
       "john.smith.REMOVE@example.org>>"},
      {"three with @ first refuses", "@ <john.smith.jones.REMOVE>", "@ <john.smith.jones.REMOVE>"},
      {"three with > first refuses", "><john.smith.jones.REMOVE@", "><john.smith.jones.REMOVE@"},
      {"four: name with @ before the brackets", "John@home <john.REMOVE@example.org>",
       "John@home <john@example.org>"},
      {"four with < right before the last @ refuses", "a@b <@john.smith.jones.REMOVE.example.org>",
       "a@b <@john.smith.jones.REMOVE.example.org>"},
      {"four with a short domain refuses", "x@y <john.smith.REMOVE@ab>",
       "x@y <john.smith.REMOVE@ab>"},
      {"five refuse", "a@b@c <john.smith.REMOVE@example.org>",
       "a@b@c <john.smith.REMOVE@example.org>"},
      {"@. before the window shifts it; the token is still found",
       "a@.bc <john.REMOVE@example.org>", "a@bc <john@example.org>"},
  });
}

TEST(RemoveKnownSubstrings, RefusesLinesLongerThanNinety) {
  const std::string head = "john.smith.REMOVE@";
  const std::string tail = ".org";
  // The head has 18 characters and the tail 4, so 68 x's make 90 and 69 make 91, one on each side
  // of the limit.
  const std::string at90 = head + std::string(90 - head.size() - tail.size(), 'x') + tail;
  const std::string at91 = head + std::string(91 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(at90.size(), 90u);
  ASSERT_EQ(at91.size(), 91u);
  // The limit applies to the trimmed line: 92 characters with a blank in front and a dot behind
  // shrink to 90 and are analysed. head.size() - 1 is 17, the index of the @, so the expected text
  // is "john.smith" followed by everything from the @ on.
  ExpectAll({
      {"90 characters are analysed", at90, "john.smith" + at90.substr(head.size() - 1)},
      {"91 characters are only trimmed", "  " + at91 + " ;", at91},
      {"trimming brings 92 down to 90", " " + at90 + ".",
       "john.smith" + at90.substr(head.size() - 1)},
  });
}

// A token becomes a candidate by standing out in letter case or by sitting in brackets, and it
// goes only if it also holds a trap word. A run of capitals needs a capital word too: STOPIT holds
// "stop" but no capital word, PLEASE is a capital word without a trap word, and both stay, while
// NOSPAMPLEASE meets both conditions.
TEST(RemoveKnownSubstrings, CandidateTokens) {
  ExpectAll({
      {"capital word among small words grows left over the dot", "john.smith.REMOVE@example.org",
       "john.smith@example.org"},
      {"all capitals: no candidate", "JOHN.SMITH.REMOVE@EXAMPLE.ORG",
       "JOHN.SMITH.REMOVE@EXAMPLE.ORG"},
      {"small word among capitals", "JOHN.SMITH.nospam@EXAMPLE.ORG", "JOHN.SMITH@EXAMPLE.ORG"},
      {"lone capital run of three is too short", "john.smith.DEL@example.org",
       "john.smith.DEL@example.org"},
      {"lone capital run without a trap word", "john.smith.JONES@example.org",
       "john.smith.JONES@example.org"},
      {"bracket pair", "john(remove)@example.org", "john@example.org"},
      {"square brackets, mixed case", "john[NoSpam]@example.org", "john@example.org"},
      {"braces", "john{stop}@example.org", "john@example.org"},
      {"bracket pair without a trap word", "john(smith)@example.org", "john(smith)@example.org"},
      {"closing bracket before the opening one", "john)x(remove@example.org",
       "john)x(remove@example.org"},
      {"capital word candidate: DELETE", "jo.DELETEME@example.org", "jo@example.org"},
      {"capital word candidate: SPAM", "jo.SPAM@ex.org", "jo@ex.org"},
      {"capital word candidate: REMOVE", "jo.REMOVE@ex.org", "jo@ex.org"},
      {"PLEASE is a capital word but not a trap word", "jo.PLEASE@ex.org", "jo.PLEASE@ex.org"},
      {"PLEASE with a trap word", "jo.NOSPAMPLEASE@ex.org", "jo@ex.org"},
      {"trap word without a capital word", "jo.STOPIT@ex.org", "jo.STOPIT@ex.org"},
  });
}

// Small letters in round brackets make the bracket pair the only reason for a candidate, so each
// row depends on its trap word alone. "del" passes here although the bare run DEL is too short.
TEST(RemoveKnownSubstrings, EveryTrapWord) {
  ExpectAll({
      {"not", "john(not)@example.org", "john@example.org"},
      {"spam", "john(spam)@example.org", "john@example.org"},
      {"stop", "john(stop)@example.org", "john@example.org"},
      {"del", "john(del)@example.org", "john@example.org"},
      {"remove", "john(remove)@example.org", "john@example.org"},
      {"fuck", "john(fuck)@example.org", "john@example.org"},
  });
}

TEST(RemoveKnownSubstrings, GuardsKeepMailboxAndDomain) {
  ExpectAll({
      {"token is the whole mailbox", "REMOVE@example.org.com", "REMOVE@example.org.com"},
      {"token is the domain at the end", "john.smith.jones@REMOVE.org",
       "john.smith.jones@REMOVE.org"},
      {"token after @ far from the end grows right over the dot",
       "john.smith.jones@REMOVE.example.org", "john.smith.jones@example.org"},
  });
}

// The token swallows neighbouring separators and may have to return a dot. In "ann.bob_REMOVE.x"
// it takes the "_" and the "." with it, and one dot is put back so that "bob" and "x" stay apart.
// Directly after an @ no dot returns, since that would leave "@.example.org".
TEST(RemoveKnownSubstrings, GrowthAndTrailingDot) {
  ExpectAll({
      {"right over _ then over a capital run of the same kind", "xx.REMOVE_ME@ex.org", "xx@ex.org"},
      {"left over _ then over a capital run of the same kind", "MY_REMOVE.x@ex.org", "x@ex.org"},
      {"both sides, a + after the token", "<john.REMOVE+smith@example.org>",
       "<johnsmith@example.org>"},
      {"token over _ and a dot gives the dot back", "ann.bob_REMOVE.x@example.org",
       "ann.bob.x@example.org"},
      {"the dot stays with a token right after @", "john.smith.jones@_REMOVE.example.org",
       "john.smith.jones@example.org"},
  });
}

// "john@.example.org-REMOVE" has 24 units, and dropping the dot after the @ leaves 23, so a window
// end taken from the old length lies one unit past the text.
TEST(RemoveKnownSubstrings, WindowPastTheShortenedLineIsCut) {
  // "@." shortens the line after the window was chosen, so the window reaches
  // the end of the line; the token grows into it and must not be removed past
  // the end.
  ExpectAll({
      {"token at the end grows over the line end", "john@.example.org-REMOVE", "john@example.org"},
      {"line end only", "john@.example.org", "john@example.org"},
  });
}

}  // namespace
}  // namespace plk
