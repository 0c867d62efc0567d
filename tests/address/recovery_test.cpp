/*
 * Runs damaged address lines through the recovery and checks the repaired text, in many rows also
 * the number of passes it took. Tables of RecoveryCase go to ExpectRecovers, which recovers a copy
 * of each input under one set of options. The early tests take one kind of damage each; later ones
 * cover the options for subjects, mailboxes and custom text, the length limits and the cap on
 * passes. Lines with letters of other scripts inside the address are checked separately, since
 * there the recovery must refuse and give the input back unchanged.
 */
#include "address/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

// Marks a row that does not care about the pass count. A real count is zero or more, so -1 cannot
// be mistaken for one.
constexpr int kAnyPasses = -1;

// One table row. The texts are UTF-16, the form the recovery edits, so no conversion stands
// between the table and the call.
struct RecoveryCase {
  const char* what;
  std::u16string input;
  std::u16string expected;
  // Set only where the number of passes is part of the promise: 0 means the line was too short to
  // be looked at, and 2 means that a repair sent the line round again.
  int passes = kAnyPasses;
};

// Failure messages print UTF-8, and the added quotes make blanks at either end visible. Several
// rows differ from their input by such a blank alone.
std::string Show(const std::u16string& text) { return "\"" + Utf16ToUtf8(text) + "\""; }

// Checks the text of each row and, where the row asks for it, the pass count. The default options
// leave the optional removals and the mailbox rule off. The flag for a refusal is not requested
// here, so tests that care about it call the recovery themselves.
void ExpectRecovers(const std::vector<RecoveryCase>& cases, const RecoveryOptions& options = {}) {
  for (const RecoveryCase& c : cases) {
    // The recovery edits the line in place, and the untouched input is still needed for the
    // message.
    std::u16string line = c.input;
    const int passes = RecoverLineCountingPasses(line, options);
    EXPECT_EQ(Show(line), Show(c.expected)) << c.what << ", input " << Show(c.input);
    if (c.passes != kAnyPasses) {
      EXPECT_EQ(passes, c.passes) << c.what;
    }
  }
}

// Options with only the mailbox rule switched on. The text is the part in front of the @, which
// the recovery adds itself.
RecoveryOptions WithMailbox(std::u16string mailbox) {
  RecoveryOptions options;
  options.add_mailbox = true;
  options.mailbox = std::move(mailbox);
  return options;
}

// What the recovery promises for the damage it was made for.
TEST(RecoverLine, WorkedExamples) {
  // The pass counts separate two groups. Cutting text off, decoding "%40" or dropping quotes is
  // finished in one pass, while moving an address into brackets or decoding "_at_" and "_dot_"
  // costs a second one.
  ExpectRecovers({
      {"three characters are left alone", u"a@b", u"a@b", 0},
      {"web address after the mail address", u"john@example.org http://www.example.org/",
       u"john@example.org", 1},
      {"name in brackets after the address", u"john@example.org <John Smith>",
       u"\"John Smith\" <john@example.org>", 2},
      {"%40 in brackets", u"John <john%40example.org>", u"John <john@example.org>", 1},
      {"quoted address followed by text", u"\"john@example.org\" some text", u"john@example.org",
       1},
      {"quoted local part", u"\"john\"@example.org", u"john@example.org", 1},
      {"two addresses of 16 characters separated by ;", u"john@example.org;mary@example.com",
       u"john@example.org", 1},
      {"long description, ; and a short address", u"(Sales office in London);john@example.org",
       u"john@example.org", 1},
      {"spelled separators take a second pass", u"john_at_example_dot_org", u"john@example.org", 2},
      {"blank-framed spelled separators", u"john [at] example [dot] org", u"john@example.org", 2},
      {"subject query on a bare address", u"john@example.org?subject=Hello", u"john@example.org"},
      {"subject query inside brackets keeps the >", u"<john@example.org?subject=Hello>",
       u"<john@example.org>"},
      {"subject query after mailto: in brackets", u"<mailto:john@example.org?subject=Hello>",
       u"<john@example.org>"},
      {"two addresses run together", u"john@example.orgjane@example.org", u"john@example.org"},
  });
  // The subject query goes through the structure repair whether or not
  // subjects are removed.
  RecoveryOptions subject;
  subject.remove_subject = true;
  // The query "?subject=Hello" holds no "&", which the subject rule needs, so these rows come out
  // the same with the option on as with it off.
  ExpectRecovers({{"subject query, subject removal on", u"john@example.org?subject=Hello",
                   u"john@example.org"},
                  {"subject query in brackets, subject removal on",
                   u"<john@example.org?subject=Hello>", u"<john@example.org>"}},
                 subject);
  ExpectRecovers(
      {
          {"bracketed http://www. address", u"<http://www.example.org>", u"<info@example.org>", 2},
          {"bare domain", u"example.org", u"info@example.org", 2},
          {"bare www. domain keeps its www.", u"www.example.org", u"info@www.example.org", 2},
          {"name and bracketed www. domain", u"John Smith <www.example.org>",
           u"John Smith <info@example.org>", 2},
          {"bare domain followed by text", u"example.org is our site", u"example.org is our site",
           1},
      },
      WithMailbox(u"info"));
}

// The limit lies between three and four units. "x  " comes back with its blanks and a count of 0,
// while "x" with three blanks enters the first pass and is trimmed.
TEST(RecoverLine, ShortLinesAreLeftAlone) {
  ExpectRecovers({
      {"empty", u"", u"", 0},
      {"three units, trailing blanks stay", u"x  ", u"x  ", 0},
      {"four units are recovered", u"x   ", u"x", 1},
  });
}

// The removal repeats until no occurrence is left. In "john..REMOVEMEREMOVEME@" the first deletion
// joins the remaining dot to the second REMOVEME, which forms the text anew, and that goes as
// well.
TEST(RecoverLine, CustomSubstring) {
  RecoveryOptions options;
  options.remove_custom = true;
  options.custom = u".REMOVEME";
  ExpectRecovers(
      {
          {"every occurrence", u"john.REMOVEME@example.REMOVEME.org", u"john@example.org"},
          {"case-sensitive", u"john.removeme@example.org", u"john.removeme@example.org"},
          {"an occurrence formed by a deletion", u"john..REMOVEMEREMOVEME@example.org",
           u"john@example.org"},
      },
      options);

  // The switch and the text are both needed. First the text is set with the switch off, then the
  // switch is on with an empty text; an empty string is found at every position, so searching for
  // it could never count as finished.
  options.remove_custom = false;
  ExpectRecovers({{"off", u"john.REMOVEME@example.org", u"john.REMOVEME@example.org"}}, options);
  options.remove_custom = true;
  options.custom.clear();
  ExpectRecovers(
      {{"empty custom text", u"john.REMOVEME@example.org", u"john.REMOVEME@example.org"}}, options);
}

TEST(RecoverLine, WebAddressAfterTheMailAddress) {
  ExpectRecovers({
      {"http", u"john@example.org http://www.example.org/", u"john@example.org"},
      {"www. without http", u"John <john@example.org> www.example.org", u"John <john@example.org>"},
      {":// without http or www.", u"john@example.org ftp://files.example.org",
       u"john@example.org"},
      {"closing quote stays, then goes with the quotes", u"\"john@example.org\" http://example.org",
       u"john@example.org"},
      {"web address in front of the mail address", u"http://example.org john@example.org",
       u"http://example.org john@example.org"},
      {"at sign in the web address",
       u"john@example.org http://example.org/mail?to=jane@example.org",
       u"john@example.org http://example.org/mail?to=jane@example.org"},
      {"domain of three characters is not cut", u"j@a.b http://x", u"j@a.b http://x"},
      {"http inside the domain", u"john@httpd.example.org", u"john@httpd.example.org"},
  });
}

// "%40" becomes an @ only inside angle brackets. The last row shows two rules in turn: decoding
// gives "<john@example>", a shortened copy of the address in front, which is then treated like a
// name and changes places with it.
TEST(RecoverLine, EncodedAtSign) {
  ExpectRecovers({
      {"%40 in brackets", u"John <john%40example.org>", u"John <john@example.org>"},
      {"%40 without brackets stays", u"john%40example.org", u"john%40example.org"},
      {"%40 before the bracket stays", u"%40 <john@example.org>", u"%40 <john@example.org>"},
      {"decoded at sign makes a truncated copy", u"john@example.org <john%40example>",
       u"\"john@example\" <john@example.org>"},
  });
}

TEST(RecoverLine, AddressInFrontOfTheBrackets) {
  const std::u16string long_name(280, u'x');
  const std::u16string longer_name(290, u'x');
  ExpectRecovers({
      {"name in brackets", u"john@example.org <John Smith>", u"\"John Smith\" <john@example.org>",
       2},
      {"quoted address in front", u"\"john@example.org\" <John Smith>",
       u"\"John Smith\" <john@example.org>", 2},
      {"%20 in the name", u"john@example.org <John%20Smith>", u"\"John Smith\" <john@example.org>",
       2},
      {"nothing after the <", u"john@example.org <", u"john@example.org", 2},
      {"the first unit of the name stays", u"john@example.org <>", u"\">\" <john@example.org>", 2},
      {"address of four units", u"a@b. <John>", u"a@b. <John>", 1},
      {"truncated copy of the address", u"john@example.org <john@example>",
       u"\"john@example\" <john@example.org>", 2},
      {"another truncated address", u"john@example.org <jane@example>",
       u"john@example.org <jane@example>", 1},
      {"full second address", u"john@example.org <jane@example.com>",
       u"john@example.org <jane@example.com>", 1},
      {"line of 299 units", u"john@example.org <" + long_name + u">",
       u"\"" + long_name + u"\" <john@example.org>", 2},
      {"line of 309 units", u"john@example.org <" + longer_name + u">",
       u"john@example.org <" + longer_name + u">", 1},
  });
}

// A quoted name at the start is kept out of the repairs that work on the rest. In "\"John  Smith\"
// <john @ example.org>" the double blank in the name survives while the blanks around the @ go.
// Quotes around an address or a local part are dropped instead, because they hold no name.
TEST(RecoverLine, LeadingQuotedName) {
  ExpectRecovers({
      {"comma in the quoted name is no separator", u"\"Smith, John\" <john@example.com>",
       u"\"Smith, John\" <john@example.com>"},
      {"quoted address; leading blanks stay", u"  \"john@example.org\" x", u"  john@example.org"},
      {"quoted local part", u"\"john\"@example.org", u"john@example.org"},
      {"quoted local part after blanks", u"  \"john\"@example.org", u"  john@example.org"},
      {"quote glued to the bracket", u"\"John\"<john@example.org>", u"\"John\" <john@example.org>"},
      {"decorations only after the name", u"\"mailto:x\" <john@example.org>",
       u"\"mailto:x\" <john@example.org>"},
      {"blanks in the name stay", u"\"John  Smith\" <john @ example.org>",
       u"\"John  Smith\" <john@example.org>"},
      // The opening quote directly before the "@" is not a quoted local
      // part; the "@" is kept.
      {"opening quote before the at sign", u"\"@example.org", u"@example.org"},
  });
}

TEST(RecoverLine, SeparatedAddresses) {
  ExpectRecovers({
      {"first of two by ;", u"john@example.org;mary@example.com", u"john@example.org"},
      {"first of two by ,", u"john@example.org,mary@example.com", u"john@example.org"},
      {"short first part", u"x;john@example.org", u"john@example.org"},
      {"quoted name in the first part", u"John \"Johnny\" Smith;john@example.org",
       u"john@example.org"},
      {"long description keeps a bracket", u"(Sales office in London);john@example.org",
       u"john@example.org"},
      {"long description never glues its first letter on",
       u"Sales office in London;john@example.org", u"john@example.org"},
      {"long description keeps a leading angle bracket",
       u"<Sales office in London;john@example.org", u"<john@example.org>"},
      {"no at sign after the separator", u"john@example.org; John", u"john@example.org John"},
      {"cut bracket gets its >", u"<john@example.org;mary@example.com>", u"<john@example.org>"},
      {"; before ,", u"Smith, John;john@example.org", u"john@example.org"},
  });
}

// The ";" of an HTML entity is no separator: the entities are decoded later.
TEST(RecoverLine, EntitySemicolonsAreNoSeparators) {
  // In "&gt;;&lt;" the first semicolon ends an entity and only the second separates. When all
  // semicolons belong to entities the comma gets its turn, so "Smith, John &lt;" splits after
  // "Smith".
  ExpectRecovers({
      {"quoted name and bracketed address as entities",
       u"&quot;John&quot; &lt;john@example.org&gt;", u"\"John\" <john@example.org>"},
      {"entities in any letter case", u"&QUOT;John&Quot; &LT;john@example.org&gT;",
       u"\"John\" <john@example.org>"},
      {"&nbsp;", u"John&nbsp;Smith &lt;john@example.org&gt;", u"JohnSmith <john@example.org>"},
      {"separator after entities", u"&lt;john@example.org&gt;;&lt;mary@example.com&gt;",
       u"<john@example.org>"},
      {"comma when no ; separates", u"Smith, John &lt;john@example.com&gt;",
       u"John <john@example.com>"},
  });
}

// A first part without an at sign does not take the only address with it.
TEST(RecoverLine, FirstPartWithoutAddressGivesWay) {
  ExpectRecovers({
      {"name written last, first", u"Smith, John <john@example.com>", u"John <john@example.com>"},
      {"telephone number", u"Tel. 555-1234, john@example.com", u"john@example.com"},
      {"first part with an address is kept", u"john@example.org, x;mary@example.com",
       u"john@example.org x"},
  });
}

// The same suffix ".nospam" stands in the quoted name and in the address of one row, and only the
// one in the address goes.
TEST(RecoverLine, DecorationsOfTheWorkingText) {
  ExpectRecovers({
      {"mailto:", u"mailto:john@example.org", u"john@example.org"},
      {"fake suffix in brackets", u"John <john@example.org.nospam>", u"John <john@example.org>"},
      {"fake suffix only in the working text", u"\"Ann.nospam\" <ann@example.org.nospam>",
       u"\"Ann.nospam\" <ann@example.org>"},
      {"runs of blanks", u"John     Smith <john@example.org>", u"John Smith <john@example.org>"},
  });
}

TEST(RecoverLine, SpelledSeparators) {
  ExpectRecovers({
      {"underscore forms", u"john_at_example_dot_org", u"john@example.org", 2},
      {"bracket forms", u"john[at]example[dot]org", u"john@example.org", 2},
      {"after a quoted name", u"\"John\" john_at_example_dot_org", u"\"John\" john@example.org", 2},
      {"a line with an at sign keeps them", u"john_at_x@example.org", u"john_at_x@example.org", 1},
  });
}

// Letters and digits of other scripts in the address. Every rule that would
// delete one (and with it the ASCII letters next to it) makes the recovery
// give the line back exactly as it came, even when earlier rules or passes
// had already changed it; the quick answer for clean lines and the rules
// agree on it.
TEST(RecoverLine, NeverRemovesALetterOrDigitOfAnyScript) {
  // The name is used only in failure messages; the word is placed at different spots of an
  // address.
  struct Script {
    const char* name;
    std::u16string word;
  };
  // Each character here takes one UTF-16 unit. The Latin word mixes ASCII letters with one
  // accented letter, so deleting that letter would still leave a plausible but different mailbox.
  // The Devanagari word includes U+093E, which Unicode classes as a vowel sign and not as a
  // letter.
  const std::vector<Script> scripts = {
      {"Latin with diacritics", u"J\u00FCrgen"},
      {"Cyrillic", u"\u0418\u0432\u0430\u043D"},
      {"Greek", u"\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2"},
      {"Arabic", u"\u0645\u062D\u0645\u062F"},
      {"Hebrew", u"\u05D3\u05D5\u05D3"},
      {"Devanagari", u"\u0930\u093E\u092E"},
      {"Chinese", u"\u7528\u6237"},
      {"Japanese", u"\u30E6\u30FC\u30B6\u30FC"},
      {"Korean", u"\uC0AC\uC6A9\uC790"},
      {"Thai", u"\u0E2A\u0E21\u0E0A\u0E32\u0E22"},
  };
  // With these options on, the subject and mailbox rules may also touch the line before it is
  // refused, and their changes must be undone too.
  RecoveryOptions all;
  all.remove_subject = true;
  all.add_mailbox = true;
  all.mailbox = u"info";
  for (const Script& script : scripts) {
    const std::u16string& x = script.word;
    // Puts the word into the mailbox, the domain, the zone or several of them, combined with
    // damage that other rules repair. The ten scripts, 16 lines and two option sets give 320
    // inputs.
    const std::vector<std::u16string> lines = {
        x + u"1@example.org",
        u"j" + x + u"gen@example.org",
        u"Name <" + x + u"1@example.org>",
        u"mailto:" + x + u"1@example.org",
        u"John <" + x + u"1 @ example.org.>",
        u"user@mail" + x + u".org",
        u"user@example." + x,
        u"<user@example." + x + u">",
        u"user@mail" + x + u".org http://www.example.org/",
        u"user@example.d" + x + u" www.example.org",
        x + u"@" + x + u"." + x,
        // Decoded first, then the repair refuses: nothing of it stays.
        x + u"1_at_example_dot_org",
        u"john_at_mail" + x + u"_dot_org",
        u"\"Name\" " + x + u"1@example.org",
        u"user@mail" + x + u".org ?subject=Hi&body=Yo",
        // Glued to a zone: another script may go on in the domain.
        u"user@example.com" + x,
    };
    for (const RecoveryOptions& options : {RecoveryOptions{}, all}) {
      for (const std::u16string& input : lines) {
        // This call may answer clean-looking lines by their shape alone. The flag starts as false,
        // so the check passes only if the call sets it.
        std::u16string quick = input;
        bool quick_refused = false;
        RecoverLineCountingPasses(quick, options, &quick_refused);
        EXPECT_TRUE(quick_refused) << script.name << ", input " << Show(input);
        EXPECT_EQ(Show(quick), Show(input)) << script.name;

        // The same input again, this time by the rules alone. Both ways must refuse and restore
        // the text, or the result would depend on which of them handled the line.
        std::u16string by_rules = input;
        bool rules_refused = false;
        RecoverLineByRules(by_rules, options, &rules_refused);
        EXPECT_TRUE(rules_refused) << script.name << ", input " << Show(input);
        EXPECT_EQ(Show(by_rules), Show(input)) << script.name;

        // RecoverLine reports a refusal through its return value instead of a flag.
        std::u16string line = input;
        EXPECT_FALSE(RecoverLine(line, options)) << script.name << ", input " << Show(input);
      }
    }
  }
}

// Names and noise of other scripts around an ASCII address are no part of
// it: the recovery goes on as before and says so.
TEST(RecoverLine, OtherScriptsAroundAnAsciiAddress) {
  const std::vector<RecoveryCase> cases = {
      {"name in front, mailto", u"J\u00FCrgen M\u00FCller mailto:jm@example.de",
       u"J\u00FCrgen M\u00FCller jm@example.de"},
      {"name with a colon", u"\u0418\u0432\u0430\u043D:ivan@example.org", u"ivan@example.org"},
      {"bracketed address after a name", u"\u7528\u6237<user@example.org>",
       u"\u7528\u6237 <user@example.org>"},
      {"address in front of a name", u"ivan@example.org <\u0418\u0432\u0430\u043D>",
       u"\"\u0418\u0432\u0430\u043D\" <ivan@example.org>"},
      {"spelled separators, name behind", u"john_at_example_dot_org \u05D3\u05D5\u05D3",
       u"john@example.org \u05D3\u05D5\u05D3"},
      {"guillemets", u"\u00ABjohn@example.org\u00BB", u"john@example.org"},
      {"long description in front, separated",
       u"\u00C4rzteverband Nord und S\u00FCd e.V.;jm@example.de", u"jm@example.de"},
      {"clean line with a name", u"J\u00F6rg M\u00FCller <joerg@example.de>",
       u"J\u00F6rg M\u00FCller <joerg@example.de>"},
  };
  ExpectRecovers(cases);
  // ExpectRecovers compares only texts and pass counts, so a second run checks that the line was
  // not reported as refused.
  for (const RecoveryCase& c : cases) {
    std::u16string line = c.input;
    EXPECT_TRUE(RecoverLine(line, {})) << c.what;
  }
}

// Each row has one fault in its structure: a missing blank before the bracket, blanks around the
// @, or a closing bracket without an opening one.
TEST(RecoverLine, StructureRepair) {
  ExpectRecovers({
      {"name glued to <", u"John<john@example.org>", u"John <john@example.org>"},
      {"blanks around the at sign", u"john @ example.org", u"john@example.org"},
      {"lone > after the address", u"john@example.org>", u"john@example.org"},
  });
}

TEST(RecoverLine, RepeatedAddresses) {
  ExpectRecovers({
      {"same address twice", u"john@example.org john@example.org", u"john@example.org"},
      {"same domain: the last word stays", u"jane@example.org john@example.org",
       u"john@example.org"},
      {"different domains", u"john@example.org jane@example.net",
       u"john@example.org jane@example.net"},
      {"last word is no address", u"john@example.org jane@example.org x",
       u"john@example.org jane@example.org x"},
      {"run together", u"john@example.orgjane@example.org", u"john@example.org"},
      {"run together, different domains", u"john@example.orgjane@example.net",
       u"john@example.orgjane@example.net"},
      {"angle brackets", u"<john@example.org> john@example.org",
       u"<john@example.org> john@example.org"},
  });
}

TEST(RecoverLine, Subject) {
  RecoveryOptions options;
  options.remove_subject = true;
  const std::vector<RecoveryCase> cases = {
      {"query after a blank", u"john@example.org ?subject=Hi&body=Hello", u"john@example.org "},
      {"query after the brackets", u"<john@example.org>?subject=Hi&x=1", u"<john@example.org>>"},
      {"no & in the query", u"john@example.org ?subject=Hi", u"john@example.org ?subject=Hi"},
      {"the & at the start does not count", u"&x john@example.org ?subject=Hi",
       u"&x john@example.org ?subject=Hi"},
      {"no at sign", u"example.org?subject=Hi&x", u"example.org?subject=Hi&x"},
  };
  ExpectRecovers(cases, options);
  // The first query again without the option, to show that the cut comes from the option and not
  // from a general repair.
  ExpectRecovers({{"off", u"john@example.org ?subject=Hi&body=Hello",
                   u"john@example.org ?subject=Hi&body=Hello"}});
}

TEST(RecoverLine, MailboxForBareDomain) {
  ExpectRecovers(
      {
          {"bracketed www.", u"<www.example.org>", u"<info@example.org>", 2},
          {"bracketed domain", u"<example.org>", u"<info@example.org>", 2},
          {"bracketed http:// with a path", u"<http://example.org/contact>", u"<info@example.org>",
           2},
          {"bracketed host is lower-cased", u"<WWW.Example.ORG>", u"<info@example.org>", 2},
          {"bracketed name", u"<John Smith>", u"<John Smith>", 1},
          {"bracketed word without a dot", u"<abc>", u"<abc>", 1},
          {"name glued to the bracket", u"Shop<example.org>", u"Shop <info@example.org>", 2},
          {"bare domain keeps its case", u"Example.ORG", u"info@Example.ORG", 2},
          {"four units", u"a.bc", u"a.bc", 1},
          {"five units", u"ab.cd", u"info@ab.cd", 2},
          {"lone > goes first", u"example.org>", u"info@example.org", 2},
          {"a line with an at sign", u"@example.org", u"@example.org", 1},
      },
      WithMailbox(u"info"));
  // Without the option a bare domain is left alone and done in one pass.
  ExpectRecovers({{"off", u"example.org", u"example.org", 1}});
  ExpectRecovers({{"empty mailbox", u"example.org", u"@example.org", 2}}, WithMailbox(u""));
}

// The new line must fit 299 units (a 300-unit buffer with its terminator).
TEST(RecoverLine, MailboxNearTheBufferLimit) {
  const std::u16string fits(287, u'm');      // 287 + "@" + 11 = 299
  const std::u16string too_long(288, u'm');  // 300
  ExpectRecovers({{"bare, fits", u"example.org", fits + u"@example.org", 2}}, WithMailbox(fits));
  ExpectRecovers({{"bare, too long", u"example.org", u"example.org", 1}}, WithMailbox(too_long));

  const std::u16string bracket_fits(280, u'm');  // "Shop <" + 280 + "@example.org>" = 299
  const std::u16string bracket_too_long(281, u'm');
  ExpectRecovers({{"bracketed, fits", u"Shop <www.example.org>",
                   u"Shop <" + bracket_fits + u"@example.org>", 2}},
                 WithMailbox(bracket_fits));
  ExpectRecovers({{"bracketed, too long", u"Shop <www.example.org>", u"Shop <www.example.org>", 1}},
                 WithMailbox(bracket_too_long));

  // 296 letters and ".org" make 300 units, which is over the limit before the mailbox and the @
  // are counted.
  const std::u16string long_domain = std::u16string(296, u'd') + u".org";  // 300 units
  ExpectRecovers({{"bare domain of 300 units", long_domain, long_domain, 1}}, WithMailbox(u"i"));
}

// Removing "info@" while adding the mailbox "info" would undo each other on
// every pass; the recovery stops after the last allowed pass.
TEST(RecoverLine, PassesEndWhenOptionsUndoEachOther) {
  // Each pass first deletes "info@" and then finds a bare domain that needs a mailbox, so there is
  // no pass after which nothing is left to do. Only the cap ends the loop.
  RecoveryOptions options = WithMailbox(u"info");
  options.remove_custom = true;
  options.custom = u"info@";
  // The count is compared with the constant itself, so changing the cap does not break these rows.
  // The text does not depend on the cap either, as each pass ends with the mailbox added.
  ExpectRecovers(
      {
          {"bare domain", u"example.org", u"info@example.org", kMaxRecoveryPasses},
          {"address with the mailbox", u"info@example.org", u"info@example.org",
           kMaxRecoveryPasses},
      },
      options);
  // The plain entry point has to stop in the same way and leave the same text.
  std::u16string line = u"example.org";
  RecoverLine(line, options);
  EXPECT_EQ(Show(line), Show(u"info@example.org"));
}

}  // namespace
}  // namespace plk
