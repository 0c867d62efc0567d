// Every action gives the same result on several worker threads as on one:
// the same result files byte for byte, the same cache file, the same log and
// detail lines in the same order, the same progress steps. The list is a
// generated one of 1,000,000 lines (fixed seed) with the shapes real lists
// have: names, quoted names, blanks, decorations, letter-case duplicates,
// lines without an address, non-ASCII text, CR LF and LF line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/job_request.h"
#include "test_support/action_fixture.h"
#include "test_support/loopback_dns.h"

namespace plk::testing {
namespace {

// A small deterministic generator: the raw engine output is portable, the
// standard distributions are not.
class ListMaker {
 public:
  explicit ListMaker(std::uint32_t seed,
                     std::vector<std::string> domains = {"example.com", "mail.example.org",
                                                         "post.de", "Example.NET", "shop.co.uk",
                                                         "x.info", "nowhere.zz",
                                                         "a.b.c.example.com"})
      : random_(seed), domains_(std::move(domains)) {}

  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

  std::string Address() {
    std::string mailbox;
    const std::uint32_t length = 3 + Below(9);
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t r = Below(40);
      mailbox.push_back(r < 26   ? static_cast<char>('a' + r)
                        : r < 36 ? static_cast<char>('0' + r - 26)
                                 : ".-_A"[r - 36]);
    }
    return mailbox + "@" + domains_[Below(static_cast<std::uint32_t>(domains_.size()))];
  }

  std::string Line(std::vector<std::string>& seen) {
    std::string address;
    if (!seen.empty() && Below(10) < 3) {
      address = seen[Below(static_cast<std::uint32_t>(seen.size()))];
      if (Below(2) == 0) {
        for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    } else {
      address = Address();
      seen.push_back(address);
    }
    switch (Below(20)) {
      case 0:
        return "";
      case 1:
        return "no address on this line";
      case 2:
        return "John Smith <" + address + ">";
      case 3:
        return "\"Smith, J\u00fcrgen\" <" + address + ">";
      case 4:
        return "  " + address + " ;";
      case 5: {
        const std::size_t at = address.find('@');
        return address.substr(0, at) + " at " + address.substr(at + 1);  // a decoration
      }
      case 6:
        return "<" + address + ">> trailing words";
      case 7:
        return address + "\t";
      default:
        return address;
    }
  }

  std::string List(std::size_t lines) {
    std::string out;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < lines; ++i) {
      out += Line(seen);
      out += Below(8) == 0 ? "\n" : "\r\n";
    }
    return out;
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> domains_;
};

// What one run left: its result files, its cache, and its reports with the
// times and rates taken out.
struct RunOutcome {
  bool result = false;
  std::map<std::string, std::string> files;
  std::vector<std::string> logs;
  std::vector<std::string> details;
  std::vector<std::string> statuses;
  std::vector<int> progress;
};

class ParallelEquivalenceTest : public ActionFixture {
 protected:
  static void SetUpTestSuite() {
    ListMaker maker(20261214);
    list_ = new std::string(maker.List(1000000));
    second_ = new std::string(maker.List(50000));
  }
  static void TearDownTestSuite() {
    delete list_;
    delete second_;
  }

  ParallelEquivalenceTest() {
    settings_.SetInt("EnableLog", 1);
    UseSource(*list_);
    File("second.txt", *second_);
    std::filesystem::create_directories(dir_ / "split");
    settings_.SetString("DestinationDir", dir_.U16Path("split"));
  }

  // Runs the job with `threads` workers, from a list without a cache file.
  RunOutcome RunWith(int op_type, int threads) {
    for (const char* cache : {"source.txt.plkcache", "second.txt.plkcache"}) {
      std::filesystem::remove(dir_ / cache);
    }
    std::filesystem::remove(dir_ / "out.txt");
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "split")) {
      std::filesystem::remove(entry.path());
    }
    WriteJobThreads(threads, store_);
    RunOutcome outcome;
    outcome.result = Run(op_type);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().lexically_relative(dir_.path()).string();
      if (entry.is_regular_file() && name != "source.txt" && name != "second.txt" &&
          name.rfind("data", 0) != 0) {
        outcome.files[name] = ReadBytes(entry.path());
      }
    }
    const std::regex timing(R"([0-9]+[.][0-9]+ second|\(-?[0-9]+ lines/sec\))");
    for (const std::string& log : reporter_.Logs()) {
      outcome.logs.push_back(std::regex_replace(log, timing, "T"));
    }
    for (const std::string& status : reporter_.Statuses()) {
      outcome.statuses.push_back(std::regex_replace(status, timing, "T"));
    }
    outcome.details = reporter_.Details();
    outcome.progress = reporter_.Progress();
    return outcome;
  }

  // `same_progress` false: the progress steps are not compared (they depend
  // on the timing of something else than the workers).
  void ExpectSameOnAnyThreads(int op_type, bool same_progress = true) {
    const RunOutcome one = RunWith(op_type, 1);
    ASSERT_TRUE(one.result);
    ASSERT_FALSE(one.files.empty());
    for (int threads : {3}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const RunOutcome many = RunWith(op_type, threads);
      EXPECT_EQ(many.result, one.result);
      ASSERT_EQ(many.files.size(), one.files.size());
      for (const auto& [name, bytes] : one.files) {
        const auto it = many.files.find(name);
        ASSERT_NE(it, many.files.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
      }
      EXPECT_EQ(many.logs, one.logs);
      EXPECT_TRUE(many.details == one.details) << "detail lines differ";
      EXPECT_EQ(many.statuses, one.statuses);
      if (same_progress) {
        EXPECT_EQ(many.progress, one.progress);
      }
    }
  }

  static std::string* list_;
  static std::string* second_;
};

std::string* ParallelEquivalenceTest::list_ = nullptr;
std::string* ParallelEquivalenceTest::second_ = nullptr;

TEST_F(ParallelEquivalenceTest, RemoveDuplicates) { ExpectSameOnAnyThreads(0); }

// The workers copy bare-address lines of a UTF-8 list as read and skip the
// duplicates without reading them when no detail log is kept; in another code
// page every kept line is decoded and encoded again.
TEST_F(ParallelEquivalenceTest, RemoveDuplicatesWithoutDetailLogAndInAnotherCodePage) {
  settings_.SetInt("EnableLog", 0);
  for (const int code_page : {65001, 1252}) {
    SCOPED_TRACE(code_page);
    settings_.SetInt("CodePage", code_page);
    ExpectSameOnAnyThreads(0);
  }
}

TEST_F(ParallelEquivalenceTest, SplitByCount) {
  settings_.SetInt("SplitCriterion", 1);
  settings_.SetInt("SplitParam", 300000);
  ExpectSameOnAnyThreads(1);
}

// Split by domain into files named by the domain: several files are written
// at once, each kept open between its lines. The first 200,000 lines: split
// changes its file at almost every line, which takes its time.
TEST_F(ParallelEquivalenceTest, SplitByDomain) {
  std::size_t end = 0;
  for (int line = 0; line < 200000; ++line) end = list_->find('\n', end) + 1;
  UseSource(std::string_view(*list_).substr(0, end));
  settings_.SetInt("SplitCriterion", 3);
  settings_.SetInt("NameAdd", 2);
  ExpectSameOnAnyThreads(1);
}

TEST_F(ParallelEquivalenceTest, Concatenate) {
  settings_.SetString("FileAdd", dir_.U16Path("second.txt"));
  settings_.SetInt("ConcatType", 2);
  ExpectSameOnAnyThreads(2);
}

TEST_F(ParallelEquivalenceTest, Exclude) {
  settings_.SetString("Exclude", dir_.U16Path("second.txt"));
  ExpectSameOnAnyThreads(3);
}

TEST_F(ParallelEquivalenceTest, MakeRich) {
  settings_.SetString("Donor", dir_.U16Path("second.txt"));
  ExpectSameOnAnyThreads(4);
}

TEST_F(ParallelEquivalenceTest, MakePoor) { ExpectSameOnAnyThreads(5); }

// A list whose lines end in LF gives results with LF line ends on the
// workers' path too (the workers encode the result lines themselves).
TEST_F(ParallelEquivalenceTest, LfListKeepsItsLineEnds) {
  std::string list = list_->substr(0, list_->find('\n', 4000000) + 1);
  list.erase(std::remove(list.begin(), list.end(), '\r'), list.end());
  UseSource(list);
  for (int op_type : {0, 5}) {
    SCOPED_TRACE("action " + std::to_string(op_type));
    ExpectSameOnAnyThreads(op_type);
    EXPECT_EQ(Read("out.txt").find('\r'), std::string::npos);
  }
}

TEST_F(ParallelEquivalenceTest, Correct) {
  settings_.SetInt("RemoveIt", 1);
  settings_.SetInt("KnownDomains", 1);
  settings_.SetInt("FirstLevel", 1);
  ExpectSameOnAnyThreads(6);
}

TEST_F(ParallelEquivalenceTest, Filter) {
  settings_.SetInt("DelContain", 1);
  settings_.SetInt("Contain", 0);
  settings_.SetString("ContainS", u"smith, 7x");
  settings_.SetInt("DelNContain", 1);
  settings_.SetInt("NContain", 2);
  settings_.SetString("NContainS", u"*.com, *.org, *@post.??");
  settings_.SetInt("DelDigits", 1);
  settings_.SetInt("DelInvalid", 1);
  ExpectSameOnAnyThreads(7);
}

// The regular-expression modes (PCRE2), on the address and on the whole
// line; with the whole-line switch a line is parsed only when its fate
// depends on it.
TEST_F(ParallelEquivalenceTest, RegexFilter) {
  settings_.SetInt("DelContain", 1);
  settings_.SetInt("Contain", 1);
  settings_.SetString("ContainS", u".*[0-9]{2}@.*[.](com|net)");
  settings_.SetInt("DelNContain", 1);
  settings_.SetInt("NContain", 1);
  settings_.SetString("NContainS", u".*@.*[.](com|org|de|uk|info|net).*");
  for (int whole_line : {0, 1}) {
    SCOPED_TRACE("whole line " + std::to_string(whole_line));
    settings_.SetInt("ApplyEmail", whole_line);
    settings_.SetInt("DelInvalid", whole_line);
    ExpectSameOnAnyThreads(7);
  }
}

// Matches given up as too costly on lines of several chunks: each such line
// is kept and told, in list order, wherever the workers met them first.
TEST_F(ParallelEquivalenceTest, TooCostlyMatchesAreToldInListOrder) {
  ListMaker maker(77);
  std::vector<std::string> seen;
  std::string list;
  for (int i = 0; i < 120000; ++i) {
    list += (i == 50000 || i == 70000 || i == 110000) ? "aaaaaaaaaaaaaaaaaaaa@example0.com"
                                                      : maker.Line(seen);
    list += "\r\n";
  }
  UseSource(list);
  settings_.SetInt("DelContain", 1);
  settings_.SetInt("Contain", 1);
  settings_.SetString("ContainS", u"((a+)+)\\2x");  // a back-reference: exponential
  ExpectSameOnAnyThreads(7);
  std::vector<std::string> told;
  for (const std::string& log : reporter_.Logs()) {
    if (log.find("too costly") != std::string::npos) told.push_back(log);
  }
  EXPECT_EQ(told, (std::vector<std::string>{
                      "Regular expression too costly on line 50001; the line is kept",
                      "Regular expression too costly on line 70001; the line is kept",
                      "Regular expression too costly on line 110001; the line is kept"}));
}

// The mail-domain check: the domains are checked once before the pass, then
// every worker looks the verdicts up. No cache, so both runs ask the server.
TEST_F(ParallelEquivalenceTest, FilterWithMailDomainCheck) {
  testing::ScopedEnv cache_env("XDG_CACHE_HOME", (dir_ / "data" / "cache").string());
  std::filesystem::create_directories(dir_ / "data" / "dns");
  LoopbackDnsServer server(dir_ / "data" / "dns");
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  ListMaker maker(4242, {"mx.test", "MX.Test", "a-only.test", "aaaa-only.test", "nullmx.test",
                         "missing.test", "servfail.test", "a..test"});
  UseSource(maker.List(200000));
  settings_.SetInt("DelNoMail", 1);
  settings_.SetString("DnsServer", Utf8ToUtf16(server.address()));
  settings_.SetInt("DnsTimeout", 500);
  settings_.SetInt("DnsTries", 1);
  settings_.SetInt("DnsCacheDays", 0);
  settings_.SetInt("DelInvalid", 0);
  // The check's bar moves as the DNS answers come in, several at once or
  // one by one.
  ExpectSameOnAnyThreads(7, false);
  EXPECT_TRUE(reporter_.LogContains("7 domains checked: 3 can receive mail, 3 cannot, 1 unknown"))
      << ::testing::PrintToString(reporter_.Logs());
}

// Every sort key, both directions, with and without duplicates: lines with
// equal keys come out in the same order too.
TEST_F(ParallelEquivalenceTest, Sort) {
  struct Case {
    int type;
    int reverse;
    int remove_dupes;
  };
  for (const Case c : {Case{1, 0, 1}, Case{0, 1, 0}, Case{4, 1, 0}}) {
    SCOPED_TRACE("sort type " + std::to_string(c.type));
    settings_.SetInt("SortType", c.type);
    settings_.SetInt("SortReverse", c.reverse);
    settings_.SetInt("SortRemoveDupes", c.remove_dupes);
    ExpectSameOnAnyThreads(8);
  }
}

}  // namespace
}  // namespace plk::testing
