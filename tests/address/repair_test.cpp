#include "address/repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

struct RepairCase {
  const char* what;
  std::u16string input;
  std::u16string expected;  // unused when the repair must refuse
  bool repaired = true;
};

constexpr bool kRefused = false;

std::string Show(const std::u16string& text) { return "\"" + Utf16ToUtf8(text) + "\""; }

void ExpectRepairs(const std::vector<RepairCase>& cases) {
  for (const RepairCase& c : cases) {
    std::u16string w = c.input;
    const bool repaired = RepairStructure(w);
    EXPECT_EQ(repaired, c.repaired) << c.what << ", input " << Show(c.input);
    if (c.repaired) {
      EXPECT_EQ(Show(w), Show(c.expected)) << c.what << ", input " << Show(c.input);
    }
    EXPECT_LE(w.size(), c.input.size() + 1) << c.what;
  }
}

// The behaviours a user of the Correct action sees on typical damaged lines.
TEST(RepairStructure, TypicalDamagedLines) {
  ExpectRepairs({
      {"lone > after the address is cut off", u"john@example.org>", u"john@example.org"},
      {"lone < in front of the address is deleted", u"<john@example.org", u"john@example.org"},
      {"blanks around the @ inside brackets", u"<john @ example.org>", u"<john@example.org>"},
      {"blanks around the @ of a bare address", u"john @ example.org", u"john@example.org"},
      {"text glued after .com", u"john@example.comJohn", u"john@example.com"},
      {"text glued after .com inside brackets", u"<john@example.comJohn>", u"<john@example.com>"},
      {"glued text after an upper-case .NET", u"john@example.NETjohn", u"john@example.NET"},
      {"trailing dot and hyphen", u"john@example.org.-", u"john@example.org"},
      {"four parentheses inside brackets", u"<(john)@(example).org>", u"<john@example.org>"},
      {"name glued to <", u"John<john@example.org>", u"John <john@example.org>"},
      {"subject query on a bare address", u"john@example.org?subject=Hello", u"john@example.org"},
      {"subject query inside brackets keeps the >", u"<john@example.org?subject=Hello>",
       u"<john@example.org>"},
      {"mailto: inside brackets", u"<mailto:john@example.org>", u"<john@example.org>"},
      {"mailto: after a name keeps the name", u"John Smith mailto:john@example.org",
       u"John Smith john@example.org"},
      {"clean named line unchanged", u"John Smith <john@example.org>",
       u"John Smith <john@example.org>"},
      {"clean bare line unchanged", u"john@example.org", u"john@example.org"},
  });
}

// The end position of a bare address stands on the blank after it; the
// trailing-mark deletion must start one before it, or the next word is glued
// onto the domain.
TEST(RepairStructure, TrailingMarksNeverGlueTheNextWord) {
  ExpectRepairs({
      {"name after the address", u"john@example.org John Smith", u"john@example.org John Smith"},
      {"trailing dot before the name", u"john@example.org. John", u"john@example.org John"},
      {"tab after the address", u"john@example.org\tJohn", u"john@example.org\tJohn"},
      {"query then a word", u"john@example.org?subject=Hi there", u"john@example.org there"},
      {"glued text then a word", u"john@example.orgJohn Smith", u"john@example.org Smith"},
  });
}

// Stage A: doubled, stray and nested angle brackets.
TEST(RepairStructure, AngleBrackets) {
  ExpectRepairs({
      {"bracketed quoted name loses its inner pair", u"\"<John Smith>\"<john@example.org>",
       u"\"John Smith\" <john@example.org>"},
      {"doubled pair around the address", u"<<john@example.org>>", u"<john@example.org>"},
      {"doubled pair after a name drops what follows", u"John <<john@example.org>> x",
       u"John <john@example.org>"},
      {"bracketed name before a half-bracketed address", u"Smith <John> john@example.org>",
       u"Smith <john@example.org>"},
      {"address after a bracketed name, no closing >", u"John <Smith> <john@example.org",
       u"John john@example.org"},
      {"stray > left alone by the pair rules is deleted at the end", u">x<a>>b@c.d", u"x b@c.d"},
      {"two > without < are left", u"john@example.org>>", u"john@example.org>>"},
      {"two < without > are left; a blank goes before the second", u"<<john@example.org",
       u"< <john@example.org"},
      {"lone > cut off with the junk before it", u"john@example.org\";>", u"john@example.org"},
      {"lone > before the address is deleted", u">john@example.org", u"john@example.org"},
      {"lone > in a line without @ is deleted", u"John Smith>", u"John Smith"},
      {"lone > alone", u">", u""},
      {"lone < alone", u"<", u""},
      {"empty pair", u"<>", u"<>"},
      {"reversed pair", u"><", u"> <"},
      {"only brackets", u"<<>>", u"< <>>"},
      {"> before < around an address", u"John> <john@example.org", u"John> <john@example.org"},
  });
}

// Stage B: finding the address; parentheses and braces inside it.
TEST(RepairStructure, ParenthesesAndBraces) {
  ExpectRepairs({
      {"braces and parentheses around bare parts", u"{john}@(example).org", u"john@example.org"},
      {"braces only", u"{john}@{example}.org", u"john@example.org"},
      {"a single pair is not removed, the local part is blanked", u"<(john)@example.org>",
       u"<@example.org>"},
      {"adjacent parentheses: the one that slides in stays", u"<((john))@example.org>",
       u"<@example.org>"},
      {"unequal counts keep the parentheses", u"<(john)@(example.org>", u"<@example.org>"},
  });
}

// Stage C: around the at sign.
TEST(RepairStructure, AroundTheAtSign) {
  ExpectRepairs({
      {"junk glued into a dotless domain", u"john@example_.org", u"john@example.org"},
      {"junk glued into a dotless domain in brackets", u"<john@example=.org>",
       u"<john@example.org>"},
      {"several junk characters", u"john@example/:?.org", u"john@example.org"},
      {"backslash, caret and backquote are junk", u"john@example\\^`.org", u"john@example.org"},
      {"blank and comma glued into a bracketed domain", u"<john@example ,.org>",
       u"<john@example.org>"},
      {"junk then text after the domain", u"john@example_.org;x", u"john@example.org"},
      {"dotless domain keeps only domain characters", u"<john@example_org;x>",
       u"<john@exampleorgx>"},
      {"port after a host", u"john@localhost:25", u"john@localhost25"},
      {"text after the domain in brackets is blanked", u"<john@example.org junk>",
       u"<john@example.org>"},
      {"local-part prefix blanked down to the blank before the word",
       u"Dear John: (john)john@example.org", u"Dear John: john@example.org"},
      {"local-part prefix blanked down to <", u"John <Email: john@example.org>",
       u"John <john@example.org>"},
      {"prefix with no blank before it", u"e-mail:john@example.org", u"john@example.org"},
      {"zone not common: nothing blanked", u"john@example.infoX", u"john@example.infoX"},
      {"zone shorter than three", u"john@example.co", u"john@example.co"},
      {"com followed by more letters", u"john@example.comm", u"john@example.com"},
      {"trailing marks in brackets", u"<john@example.org.>", u"<john@example.org>"},
      {"blank after @ at the end", u"john@ ", u"john@"},
      {"bare @ in brackets", u"<@>", u"<@>"},
      {"at sign after leading blanks", u"  @example.org", u"@example.org"},
  });
}

// Stage B sends everything else straight to the tidy.
TEST(RepairStructure, NoAddressToRepair) {
  ExpectRepairs({
      {"empty", u"", u""},
      {"only blanks", u"    ", u""},
      {"single blank", u" ", u""},
      {"two addresses", u"john@example.org jane@example.org", u"john@example.org jane@example.org"},
      {"two @ in one address", u"john@@example.org", u"john@@example.org"},
      {"@ first", u"@example.org", u"@example.org"},
      {"@ last", u"john@", u"john@"},
      {"no @ at all", u"John Smith", u"John Smith"},
  });
}

// Stage D: blanks, trailing marks and the blank before "<".
TEST(RepairStructure, FinalTidy) {
  ExpectRepairs({
      {"runs of blanks collapse", u"John      Smith   Jones", u"John Smith Jones"},
      {"leading blanks", u"   John Smith", u"John Smith"},
      {"trailing blanks and marks", u"John Smith -. ", u"John Smith"},
      {"first character always stays", u".-.", u"."},
      {"single hyphen", u"-", u"-"},
      {"blank between < and local part", u"<  john@example.org>", u"<john@example.org>"},
      {"quoted name glued to <", u"\"John\"<john@example.org>", u"\"John\" <john@example.org>"},
      {"< at the start gets no blank", u"<john@example.org>", u"<john@example.org>"},
  });
}

TEST(RepairStructure, SurvivesOddUnits) {
  ExpectRepairs({
      // Only the end of the string ends the text; a NUL inside is an ordinary
      // non-domain character and goes like any other.
      {"embedded NUL in a dotless domain", std::u16string(u"john@exa\0mple.org", 17),
       u"john@example.org"},
      // A letter of another script is no junk: deleting it would make
      // another domain.
      {"non-ASCII in a dotless domain is no junk", u"john@b\u00FCcher.de", u"", kRefused},
      // A lone surrogate may be half of a letter: it is kept, and so is
      // everything around it.
      {"lone surrogate", std::u16string{u'<', 0xD800, u'@', u'x', u'>'}, u"", kRefused},
      {"undecodable byte before the @", std::u16string{u'j', 0xDCFC, u'@', u'x', u'.', u'd', u'e'},
       u"", kRefused},
  });
}

// Letters and digits of other scripts, in the local part and in the domain.
// The ASCII classes stop at them; every rule that would delete or blank one
// (and with it the ASCII letters in front of it) makes the repair refuse.
TEST(RepairStructure, NeverRemovesALetterOrDigitOfAnyScript) {
  struct Script {
    const char* name;
    std::u16string word;
  };
  const std::vector<Script> scripts = {
      {"Latin with diacritics", u"J\u00FCrgen"},
      {"Cyrillic", u"\u0418\u0432\u0430\u043D"},
      {"Greek", u"\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2"},
      {"Arabic", u"\u0645\u062D\u0645\u062F"},
      {"Arabic-Indic digits", u"\u0661\u0662\u0663"},
      {"Hebrew", u"\u05D3\u05D5\u05D3"},
      {"Devanagari vowel sign", u"\u093F"},
      {"Devanagari", u"\u0930\u093E\u092E"},
      {"Chinese", u"\u7528\u6237"},
      {"Chinese beyond the first plane", u"\U00020000"},
      {"Japanese", u"\u30E6\u30FC\u30B6\u30FC"},
      {"Korean", u"\uC0AC\uC6A9\uC790"},
      {"Thai", u"\u0E2A\u0E21\u0E0A\u0E32\u0E22"},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    const std::u16string& x = script.word;
    ExpectRepairs({
        // Today's damage: the letters in front of the ASCII ones are blanked.
        {"local part", x + u"1@example.org", u"", kRefused},
        {"local part between ASCII", u"j" + x + u"gen@example.org", u"", kRefused},
        {"local part in brackets", u"Name <" + x + u"1@example.org>", u"", kRefused},
        {"local part with decorations to repair", u"<" + x + u"1 @ example.org.>", u"", kRefused},
        {"local part, doubled brackets", u"<<" + x + u"1@example.org>>", u"", kRefused},
        {"domain without a dot", u"user@mail" + x + u".org", u"", kRefused},
        {"domain in brackets", u"<user@mail" + x + u".org>", u"", kRefused},
        {"last label", u"user@example." + x, u"", kRefused},
        {"last label in brackets", u"<user@example." + x + u">", u"", kRefused},
        {"last label before a lone >", u"user@example.d" + x + u">", u"", kRefused},
        {"all of it", x + u"@" + x + u"." + x, u"", kRefused},
    });
  }
}

// What the repair deletes next to an address of ASCII letters is noise, in
// any script, and goes as before; so do the letters of a name that is
// separated from the address.
TEST(RepairStructure, NoiseOfOtherScriptsIsStillRemoved) {
  ExpectRepairs({
      {"guillemets around the address", u"\u00ABjohn@example.org\u00BB", u"john@example.org"},
      {"name with a colon in front", u"\u0418\u0432\u0430\u043D:john@example.org",
       u"john@example.org"},
      {"name and a blank in front", u"J\u00FCrgen M\u00FCller mailto:jm@example.de",
       u"J\u00FCrgen M\u00FCller jm@example.de"},
      {"name after the address, lone >", u"john@example.org \u7528\u6237>", u"john@example.org"},
      {"name in brackets", u"J\u00FCrgen <jm @ example.de>", u"J\u00FCrgen <jm@example.de>"},
      {"non-breaking space after the domain", u"<john@example.org\u00A0x>", u"<john@example.org>"},
  });
}

}  // namespace
}  // namespace plk
