#include "address/domain_typo_table.h"

#include <gtest/gtest.h>

#include <string>

#include "address/domain_lists.h"

namespace plk {
namespace {

DomainTypoTable MakeTable() {
  DomainTypoTable table;
  for (const char16_t* line :
       {u"# common mail domains", u"", u"gmail.com", u"  Hotmail.COM\t", u"yahoo.com",
        u"outlook.com", u"mail.com", u"email.com", u"o2.pl", u"op.pl", u"not a domain", u"nodot",
        u"b\u00fccher.de", u"gmail.com"}) {
    table.AddLine(line);
  }
  KnownDomainTable known;
  for (const char16_t* line : {u".uk", u"yahoo.co", u".", u"gmail.co"}) known.AddLine(line);
  table.KeepKnownDomains(known);
  table.Keep(u"Hotmail.de");
  table.Build();
  return table;
}

TEST(DomainTypoTable, EntriesOfTheFileFormat) {
  const DomainTypoTable table = MakeTable();
  // Comments, empty lines, text that is no host name and repeats are not entries.
  EXPECT_EQ(table.size(), 8u);
}

TEST(DomainTypoTable, OneEditFromOneEntryFindsIt) {
  const DomainTypoTable table = MakeTable();
  const struct {
    const char* typed;
    const char* listed;  // "": left alone
  } cases[] = {
      {"gmial.com", "gmail.com"},  // two neighbours swapped
      {"hotmial.com", "hotmail.com"},
      {"yaho.com", "yahoo.com"},   // a letter left out
      {"gmail.con", "gmail.com"},  // a letter typed for another
      {"gmail.cmo", "gmail.com"},
      {"outlook.co", "outlook.com"},
      {"gmaill.com", "gmail.com"},  // a letter typed in addition
      {"gmail.comm", "gmail.com"},
      {"gmailcom", "gmail.com"},  // the dot left out
      {"gmail.com", ""},          // an entry itself
      {"mail.com", ""},           // an entry one edit from another
      {"yahoo.co", ""},           // a known domain as written
      {"yahoo.co.uk", ""},        // a known domain completed
      {"gmail.co", ""},           // kept (one edit from gmail.com)
      {"hotmail.de", ""},         // kept
      {"gail.com", ""},           // one edit from gmail.com and from mail.com
      {"o2.pl", ""},
      {"oo.pl", ""},      // one edit from o2.pl and op.pl
      {"gmial.con", ""},  // two edits
      {"example.org", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(table.Find(c.typed)), c.listed) << c.typed;
  }
}

TEST(DomainTypoTable, EmptyTableFindsNothing) {
  DomainTypoTable table;
  table.Build();
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(table.Find("gmial.com").empty());
}

}  // namespace
}  // namespace plk
