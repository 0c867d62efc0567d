// The correction's opt-in repairs end to end: written-out at signs
// (Deobfuscate) and mistyped mail domains (FixDomainTypos), alone, together,
// and with the typo corrections confirmed by the tests' own DNS server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/action_fixture.h"
#include "test_support/loopback_dns.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::CrLfLines;
using testing::LoopbackDnsServer;

// Runs the correction on short lists and compares the bytes of the written file, and in places the
// log, with what is expected. The base fixture sets the common options; a test then writes its
// source, switches the repairs on or off and calls Correct(), which runs the action and returns
// the output. Settings stay in force between runs, so one source can be run again under other
// options. The DNS fixture derives from this one, replaces the domain list with its own and points
// the lookups at a local server started in its constructor.
constexpr int kCorrect = 6;

// The last literal is split after \xBC because a hex escape takes in as many hex digits as follow,
// and the c of "cher" would be read as one more.
constexpr char kExample[] =
    "John (at) example.org\n"
    "john at example dot org\n"
    "mary@gmial.com\n"
    "fred@example,com\n"
    "Kate at Home <kate@example.org>\n"
    "j\xC3\xBCrgen@b\xC3\xBC"
    "cher.de\n";

class CorrectRepairsTest : public ActionFixture {
 protected:
  CorrectRepairsTest() {
    settings_.SetInt("EnableLog", 1);
    settings_.SetInt("KnownDomains", 1);
    settings_.SetInt("FirstLevel", 1);
    // The INV line of the example is still expected in the output, so invalid lines have to be
    // kept here.
    settings_.SetInt("DelInvalid", 0);
  }

  std::string Correct() {
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded with its log and the output is read all the same.
    EXPECT_TRUE(Run(kCorrect)) << ::testing::PrintToString(reporter_.Logs());
    return Read("out.txt");
  }
};

TEST_F(CorrectRepairsTest, ExampleListWithBothRepairs) {
  UseSource(CrLfLines(kExample));
  settings_.SetInt("Deobfuscate", 1);
  settings_.SetInt("FixDomainTypos", 1);
  EXPECT_EQ(Correct(), CrLfLines("John@example.org\n"
                                 "john@example.org\n"
                                 "mary@gmail.com\n"
                                 "fred@example.com\n"
                                 "Kate at Home <kate@example.org>\n"
                                 "j\xC3\xBCrgen@b\xC3\xBC"
                                 "cher.de\n"));
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{
                                     "SRC: Line#1: John (at) example.org",
                                     "NEW: Line#1: John@example.org",
                                     "SRC: Line#2: john at example dot org",
                                     "NEW: Line#2: john@example.org",
                                     "SRC: Line#3: mary@gmial.com",
                                     "NEW: Line#3: mary@gmail.com",
                                     "TYP: Line#3: gmial.com -> gmail.com",
                                     "SRC: Line#4: fred@example,com",
                                     "NEW: Line#4: fred@example.com",
                                     "INV: Line#6: j\xC3\xBCrgen@b\xC3\xBC"
                                     "cher.de",
                                 }));
  EXPECT_TRUE(reporter_.LogContains("4 line(s) was corrected (66.67%)"));
}

TEST_F(CorrectRepairsTest, EachRepairAloneAndNeitherWhenOff) {
  UseSource(CrLfLines(kExample));
  const struct {
    int deobfuscate;
    int fix_typos;
    const char* output;
  } cases[] = {
      // Off, the written-out forms are what the recovery alone makes of them.
      {0, 0,
       "John (at) example.org\n"
       "john at example dot org\n"
       "mary@gmial.com\n"
       "fred@example,com\n"},
      {1, 0,
       "John@example.org\n"
       "john@example.org\n"
       "mary@gmial.com\n"
       "fred@example.com\n"},
      {0, 1,
       "John (at) example.org\n"
       "john at example dot org\n"
       "mary@gmail.com\n"
       "fred@example,com\n"},
  };
  for (const auto& c : cases) {
    settings_.SetInt("Deobfuscate", c.deobfuscate);
    settings_.SetInt("FixDomainTypos", c.fix_typos);
    std::string out = Correct();
    // The first four lines are the ones the options change.
    std::size_t end = 0;
    // Each step moves end just past the next newline. With only three lines the fourth find
    // returns npos, npos + 1 wraps to 0, and the empty prefix fails the comparison.
    for (int line = 0; line < 4; ++line) end = out.find('\n', end) + 1;
    EXPECT_EQ(out.substr(0, end), CrLfLines(c.output))
        << "deobfuscate " << c.deobfuscate << ", typos " << c.fix_typos;
    EXPECT_NE(out.find("Kate at Home <kate@example.org>\r\n"), std::string::npos);
  }
}

TEST_F(CorrectRepairsTest, TypoTableLinesThatChangeAndLinesThatMustNot) {
  const struct {
    const char* line;
    const char* written;
  } cases[] = {
      {"a@gmial.com", "a@gmail.com"},
      {"b@Hotmial.COM", "b@hotmail.com"},
      {"c@yaho.com", "c@yahoo.com"},
      {"Dee <d@gmail.con>", "Dee <d@gmail.com>"},  // the zone check comes after
      {"e@gmail.cmo", "e@gmail.com"},
      {"f@outlook.co", "f@outlook.com"},
      {"g@gmail.com", "g@gmail.com"},  // in the table
      {"h@mail.com", "h@mail.com"},    // in the table, one edit from gmail.com
      {"i@gail.com", "i@gail.com"},    // one edit from gmail.com and mail.com
      {"j@yahoo.co", "j@yahoo.co"},    // in the known-domain list
      {"k@example.org", "k@example.org"},
      {"j\xC3\xBCrgen@b\xC3\xBC"
       "cher.de",
       "j\xC3\xBCrgen@b\xC3\xBC"
       "cher.de"},
  };
  // Source and expectation grow together, so the case at index i is line i + 1 in the log. The six
  // cases that change come first, hence Line#1 to Line#6 below.
  std::string list;
  std::string expected;
  for (const auto& c : cases) {
    list += std::string(c.line) + "\r\n";
    expected += std::string(c.written) + "\r\n";
  }
  UseSource(list);
  settings_.SetInt("KnownDomains", 0);  // the known domains are kept all the same
  settings_.SetInt("FixDomainTypos", 1);
  EXPECT_EQ(Correct(), expected);
  std::vector<std::string> typos;
  for (const std::string& detail : reporter_.Details()) {
    if (detail.starts_with("TYP: ")) typos.push_back(detail);
  }
  // The typed domain is logged in its own case, Hotmial.COM, while the replacement has the lower
  // case of the list.
  EXPECT_EQ(typos, (std::vector<std::string>{
                       "TYP: Line#1: gmial.com -> gmail.com",
                       "TYP: Line#2: Hotmial.COM -> hotmail.com",
                       "TYP: Line#3: yaho.com -> yahoo.com",
                       "TYP: Line#4: gmail.con -> gmail.com",
                       "TYP: Line#5: gmail.cmo -> gmail.com",
                       "TYP: Line#6: outlook.co -> outlook.com",
                   }));
}

TEST_F(CorrectRepairsTest, MissingMailDomainsListStopsBeforeAnyOutput) {
  std::filesystem::remove(DataFolder() / "maildomains.txt");
  UseSource(CrLfLines("a@gmial.com\n"));
  settings_.SetInt("FixDomainTypos", 1);
  EXPECT_FALSE(Run(kCorrect));
  EXPECT_TRUE(reporter_.LogContains("Unable to load mail domains list: " +
                                    (DataFolder() / "maildomains.txt").string()));
  // The list has to be loaded before the output is begun, otherwise a file would be left behind
  // here.
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
  // Without the option the list is not needed.
  settings_.SetInt("FixDomainTypos", 0);
  EXPECT_EQ(Correct(), "a@gmial.com\r\n");
}

// The typo corrections confirmed by DNS: the fixture zone of the loopback
// server (mx.test and a-only.test can receive mail, nullmx.test cannot, any
// other name does not exist, servfail.test gets no answer).
class CorrectTypoDnsTest : public CorrectRepairsTest {
 protected:
  CorrectTypoDnsTest()
      : cache_env_("XDG_CACHE_HOME", (dir_ / "cache").string()), server_(dir_.path()) {
    std::string error;
    EXPECT_TRUE(server_.Start(error)) << error;
    // The names are near misses of the domains the tests type, such as mx.test for mz.test and
    // servfall.test for servfail.test.
    testing::WriteBytes(DataFolder() / "maildomains.txt",
                        "mx.test\r\na-only.test\r\nnullmx.test\r\naaa-only.test\r\n"
                        "servfall.test\r\n");
    settings_.SetInt("FirstLevel", 0);
    settings_.SetInt("FixDomainTypos", 1);
    settings_.SetString("DnsServer", Utf8ToUtf16(server_.address()));
    // A short timeout and a single try keep unanswered queries from holding up the tests.
    settings_.SetInt("DnsTimeout", 200);
    settings_.SetInt("DnsTries", 1);
  }

  // Members are built in the order declared, so the cache folder is redirected before the server
  // exists and restored after it is gone.
  testing::ScopedEnv cache_env_;
  LoopbackDnsServer server_;
};

TEST_F(CorrectTypoDnsTest, OnlyATypedDomainThatCannotReceiveMailIsReplaced) {
  UseSource(
      CrLfLines("ann@mz.test\n"         // no such domain; mx.test can: replaced
                "bob@a-onl.test\n"      // no such domain; a-only.test can: replaced
                "cy@nullmz.test\n"      // nullmx.test cannot receive mail either
                "dee@aaaa-only.test\n"  // the typed domain can receive mail
                "eve@servfail.test\n"   // no answer for the typed domain
                "fay@mx.test\n"));
  // Without the check, closeness to a listed name is enough: five of the six lines change and no
  // server is asked.
  settings_.SetInt("TypoMailCheck", 0);
  EXPECT_EQ(Correct(), CrLfLines("ann@mx.test\nbob@a-only.test\ncy@nullmx.test\n"
                                 "dee@aaa-only.test\neve@servfall.test\nfay@mx.test\n"));
  EXPECT_FALSE(reporter_.LogContains("DNS servers asked: " + server_.address()));

  settings_.SetInt("TypoMailCheck", 1);
  // The check holds back three of those five: cy because the replacement cannot receive mail, dee
  // because the typed domain can, and eve because no answer settles it.
  EXPECT_EQ(Correct(), CrLfLines("ann@mx.test\nbob@a-only.test\ncy@nullmz.test\n"
                                 "dee@aaaa-only.test\neve@servfail.test\nfay@mx.test\n"));
  EXPECT_TRUE(reporter_.LogContains("DNS servers asked: " + server_.address()));
  std::vector<std::string> typos;
  for (const std::string& detail : reporter_.Details()) {
    if (detail.starts_with("TYP: ")) typos.push_back(detail);
  }
  // Only the second run is in the reporter; the first one replaced five domains.
  EXPECT_EQ(typos, (std::vector<std::string>{"TYP: Line#1: mz.test -> mx.test",
                                             "TYP: Line#2: a-onl.test -> a-only.test"}));
  EXPECT_TRUE(reporter_.LogContains("2 line(s) was corrected (33.33%)"));
}

TEST_F(CorrectTypoDnsTest, NoAnswerReplacesNothing) {
  server_.Stop();
  settings_.SetString("DnsServer", Utf8ToUtf16(LoopbackDnsServer::DeadAddress()));
  settings_.SetInt("TypoMailCheck", 1);
  UseSource(CrLfLines("ann@mz.test\nbob@a-onl.test\n"));
  // These two lines are corrected when the server answers, so silence alone keeps them as typed,
  // and the run still completes normally.
  EXPECT_EQ(Correct(), CrLfLines("ann@mz.test\nbob@a-onl.test\n"));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
}

}  // namespace
}  // namespace plk
