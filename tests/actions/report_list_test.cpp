#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "actions/report_writer.h"
#include "test_support/action_fixture.h"
#include "test_support/json_value.h"

namespace plk {
namespace {

using testing::ActionFixture;

constexpr int kDedupe = 0;
constexpr int kCorrect = 6;
constexpr int kFilter = 7;
constexpr int kReport = 9;

std::vector<std::pair<std::string, std::uint64_t>> Entries(const std::vector<ReportEntry>& list) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const ReportEntry& e : list) out.emplace_back(e.name, e.lines);
  return out;
}

// A list with a bit of everything the actions look at: repeated addresses in
// other letter cases, names, damaged addresses correct repairs or gives up,
// blank and empty lines, spam words and long digit runs for the filter.
std::string GeneratedList(int lines) {
  std::mt19937 random(20261219);
  const std::vector<std::string> domains = {"example.com", "mail.example.org", "shop.de",
                                            "firma.co.uk", "post.example.net"};
  std::string out;
  for (int i = 0; i < lines; ++i) {
    const int kind = static_cast<int>(random() % 12);
    const std::string box = (random() % 7 == 0 ? "info" : "user") + std::to_string(random() % 300);
    const std::string domain = domains[random() % domains.size()];
    switch (kind) {
      case 0:
        out += "\"Name " + std::to_string(i) + "\" <" + box + "@" + domain + ">";
        break;
      case 1:
        out += box + " (at) " + domain;
        break;
      case 2:
        out += "<mailto:" + box + "@" + domain + ">";
        break;
      case 3:
        out += box + "@" + domain + "   ";
        break;
      case 4:
        out += "";
        break;
      case 5:
        out += "no address here " + std::to_string(i);
        break;
      case 6:
        out += "spam" + box + "@" + domain;
        break;
      case 7:
        out += "u1234567" + std::to_string(i) + "@" + domain;
        break;
      case 8:
        out += "BOX" + box.substr(4) + "@" + domain;
        break;
      default:
        out += box + "@" + domain;
    }
    out += "\n";
  }
  return out;
}

class ReportListTest : public ActionFixture {
 protected:
  void UseFixture(const std::string& name) {
    UseSource(testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / name));
  }
  const ListReport& Report() const { return *tally_.report; }

  // The options the correction and filter pages store when the user changes
  // nothing, with a pattern filter on.
  void StoreCleaningOptions() {
    settings_.SetInt("RemoveSubject", 1);
    settings_.SetInt("AddMailbox", 1);
    settings_.SetString("Mailbox", u"info");
    settings_.SetInt("KnownDomains", 1);
    settings_.SetInt("FirstLevel", 1);
    settings_.SetInt("DelInvalid", 1);
    settings_.SetInt("DelContain", 1);
    settings_.SetString("ContainS", u"spam");
    settings_.SetInt("DelDigits", 1);
  }
};

TEST_F(ReportListTest, FiguresOfASmallList) {
  UseFixture("report_small.txt");
  const std::string before = Read("source.txt");
  ASSERT_TRUE(Run(kReport));
  ASSERT_TRUE(tally_.report.has_value());
  const ListReport& r = Report();
  EXPECT_EQ(r.lines, 14u);
  EXPECT_EQ(r.empty_lines, 2u);
  EXPECT_EQ(r.valid_lines, 10u);
  EXPECT_EQ(r.invalid_lines, 2u);
  EXPECT_EQ(r.named_lines, 2u);
  EXPECT_EQ(r.bare_lines, 8u);
  // Counted only with international addresses accepted (the intl.* run of
  // this test); the list holds none.
  if (r.international_lines) EXPECT_EQ(*r.international_lines, 0u);
  EXPECT_EQ(r.duplicate_lines, 3u);
  EXPECT_EQ(r.distinct_addresses, 7u);
  EXPECT_EQ(Entries(r.top_addresses), (std::vector<std::pair<std::string, std::uint64_t>>{
                                          {"john@example.com", 3}, {"info@example.com", 2}}));
  EXPECT_EQ(r.distinct_domains, 4u);
  EXPECT_EQ(
      Entries(r.top_domains),
      (std::vector<std::pair<std::string, std::uint64_t>>{
          {"example.com", 6}, {"shop.de", 2}, {"example.org", 1}, {"mail.example.co.uk", 1}}));
  EXPECT_EQ(Entries(r.top_level_domains), (std::vector<std::pair<std::string, std::uint64_t>>{
                                              {"com", 6}, {"de", 2}, {"org", 1}, {"uk", 1}}));
  EXPECT_DOUBLE_EQ(r.top5_domain_share, 1.0);
  EXPECT_EQ(r.dedupe_would_remove, 7u);
  EXPECT_EQ(r.role_lines, 4u);
  EXPECT_EQ(Entries(r.top_roles), (std::vector<std::pair<std::string, std::uint64_t>>{
                                      {"info", 2}, {"noreply", 1}, {"sales", 1}}));
  EXPECT_FALSE(r.filter_would_drop.has_value());  // no filter stored
  EXPECT_FALSE(r.domains_without_mail.has_value());
  // The list is read, never written: no result, no temporary file.
  EXPECT_EQ(Read("source.txt"), before);
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.LogContains("Report: 14 lines, 10 valid, 3 duplicates, 2 invalid"));
}

TEST_F(ReportListTest, InternationalAddressesAreCountedWhenAccepted) {
  UseSource(
      "j\xC3\xBCrgen@b\xC3\xBC"
      "cher.de\n"
      "J\xC3\x9CRGEN@B\xC3\x9C"
      "CHER.DE\n"
      "user@xn--bcher-kva.de\n"
      "john@example.org\n"
      "\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90.\xE5\xB9\xBF\xE5\x91\x8A\n");
  settings_.SetInt("IntlAddresses", 0);
  ASSERT_TRUE(Run(kReport));
  EXPECT_FALSE(Report().international_lines.has_value());

  settings_.SetInt("IntlAddresses", 1);
  ASSERT_TRUE(Run(kReport));
  const ListReport& r = Report();
  EXPECT_EQ(r.valid_lines, 5u);
  ASSERT_TRUE(r.international_lines.has_value());
  EXPECT_EQ(*r.international_lines, 4u);
  EXPECT_EQ(r.duplicate_lines, 1u);  // the upper-case Juergen
}

TEST_F(ReportListTest, ShareOfTheFiveLargestDomains) {
  std::string list;
  const std::vector<std::pair<std::string, int>> domains = {
      {"a.com", 5}, {"b.com", 4}, {"c.com", 3}, {"d.com", 2}, {"e.com", 2},
      {"f.com", 1}, {"g.net", 1}, {"h.org", 1}, {"i.org", 1}};
  int n = 0;
  for (const auto& [domain, lines] : domains) {
    for (int i = 0; i < lines; ++i) list += "u" + std::to_string(n++) + "@" + domain + "\n";
  }
  UseSource(list);
  ASSERT_TRUE(Run(kReport));
  EXPECT_DOUBLE_EQ(Report().top5_domain_share, 16.0 / 20.0);
  EXPECT_EQ(Report().duplicate_lines, 0u);
  EXPECT_TRUE(Report().top_addresses.empty());
  EXPECT_EQ(
      Entries(Report().top_level_domains),
      (std::vector<std::pair<std::string, std::uint64_t>>{{"com", 17}, {"org", 2}, {"net", 1}}));
}

TEST_F(ReportListTest, OnlyTheLargestAreListed) {
  // 25 domains, 12 repeated addresses: the report keeps 20 and 10.
  std::string list;
  for (int d = 0; d < 25; ++d) {
    for (int i = 0; i <= d; ++i)
      list += "u" + std::to_string(i) + "@d" + std::to_string(d) + ".com\n";
  }
  for (int a = 0; a < 12; ++a) {
    for (int i = 0; i <= a; ++i) list += "again" + std::to_string(a) + "@x.org\n";
  }
  UseSource(list);
  ASSERT_TRUE(Run(kReport));
  ASSERT_EQ(Report().top_domains.size(), 20u);
  EXPECT_EQ(Report().top_domains[0].name, "x.org");  // 78 lines
  EXPECT_EQ(Report().top_domains[1].name, "d24.com");
  EXPECT_EQ(Report().top_domains.back().name, "d6.com");
  EXPECT_EQ(Report().distinct_domains, 26u);
  ASSERT_EQ(Report().top_addresses.size(), 10u);
  EXPECT_EQ(Report().top_addresses.front().name, "again11@x.org");
  EXPECT_EQ(Report().top_addresses.front().lines, 12u);
  EXPECT_EQ(Report().top_addresses.back().lines, 3u);
}

TEST_F(ReportListTest, ManyLongAndDifferentlyWrittenDomainsAreCountedApart) {
  // Thousands of domains, one line each, and a few in other letter cases;
  // fifty long domains with more lines, which the top of the list shows.
  std::string list;
  for (int d = 0; d < 3000; ++d) {
    list += "u@d" + std::to_string(d) + ".example.com\n";
    if (d % 100 == 0) list += "V@D" + std::to_string(d) + ".Example.COM\n";
  }
  const std::string long_domain = "a-rather-long-department-name-of-the-firm-";
  for (int k = 0; k < 50; ++k) {
    for (int i = 0; i <= k; ++i) {
      list += "u" + std::to_string(i) + "@" + long_domain + std::to_string(k) + ".example.org\n";
    }
  }
  UseSource(list);
  ASSERT_TRUE(Run(kReport));
  const ListReport& r = Report();
  EXPECT_EQ(r.distinct_domains, 3050u);
  ASSERT_EQ(r.top_domains.size(), 20u);
  for (std::size_t i = 0; i < r.top_domains.size(); ++i) {
    const int k = 49 - static_cast<int>(i);
    EXPECT_EQ(r.top_domains[i].name, long_domain + std::to_string(k) + ".example.org");
    EXPECT_EQ(r.top_domains[i].lines, static_cast<std::uint64_t>(k + 1));
  }
  EXPECT_EQ(Entries(r.top_level_domains),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"com", 3030}, {"org", 1275}}));
}

TEST_F(ReportListTest, WhatCorrectAndFilterWouldDoWithTheStoredOptions) {
  UseFixture("report_cleaning.txt");
  StoreCleaningOptions();
  ASSERT_TRUE(Run(kReport));
  // Line 2 loses its blanks, line 4 its mail link; line 3 has nothing to repair.
  EXPECT_EQ(Report().correct_would_change, 2u);
  EXPECT_EQ(Report().correct_could_not_repair, 1u);
  // The filter drops the spam line and the line without an address.
  EXPECT_EQ(Report().filter_would_drop, std::optional<std::uint64_t>(2));
}

TEST_F(ReportListTest, AStoredFilterThatCannotBeUsedIsLeftOut) {
  UseFixture("report_cleaning.txt");
  settings_.SetInt("DelContain", 1);
  settings_.SetInt("Contain", 1);  // a regular expression
  settings_.SetString("ContainS", u"(unclosed");
  ASSERT_TRUE(Run(kReport));
  EXPECT_FALSE(Report().filter_would_drop.has_value());
  EXPECT_TRUE(reporter_.LogContains("The stored filter cannot be used; the report leaves it out"));
  EXPECT_EQ(Report().lines, 6u);
}

TEST_F(ReportListTest, AgreesWithTheActionsOnAGeneratedList) {
  UseSource(GeneratedList(3000));
  StoreCleaningOptions();
  ASSERT_TRUE(Run(kReport));
  const ListReport report = Report();
  EXPECT_EQ(report.lines, 3000u);
  EXPECT_EQ(report.empty_lines + report.valid_lines + report.invalid_lines, report.lines);
  EXPECT_GT(report.duplicate_lines, 0u);
  EXPECT_GT(report.correct_would_change, 0u);

  ASSERT_TRUE(Run(kDedupe));
  EXPECT_EQ(tally_.duplicates_removed, report.duplicate_lines);
  EXPECT_EQ(tally_.lines_read.value() - tally_.lines_written.value(), report.dedupe_would_remove);
  ASSERT_TRUE(Run(kCorrect));
  EXPECT_EQ(tally_.lines_corrected, report.correct_would_change);
  EXPECT_EQ(tally_.invalid_lines, report.correct_could_not_repair);
  ASSERT_TRUE(Run(kFilter));
  EXPECT_EQ(tally_.lines_filtered, report.filter_would_drop);
}

TEST_F(ReportListTest, OneWorkerAndSeveralGiveTheSameReport) {
  UseSource(GeneratedList(5000));
  StoreCleaningOptions();
  std::vector<std::string> reports;
  for (int threads : {1, 4, 3}) {
    WriteJobThreads(threads, store_);
    ASSERT_TRUE(Run(kReport));
    reports.push_back(ReportAsJson(Report()));
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[0], reports[2]);
}

TEST_F(ReportListTest, TheListCacheIsUsedAndWritten) {
  UseFixture("report_small.txt");
  ASSERT_TRUE(Run(kReport));
  EXPECT_TRUE(Exists("source.txt.plkcache"));
  const std::string first = ReportAsJson(Report());
  ASSERT_TRUE(Run(kReport));
  EXPECT_EQ(ReportAsJson(Report()), first);
}

// The report's dry run of correct answers many lines from what the loader
// parsed; on every line, alone and in a list (parsed, then from the list's
// cache), it must count what correct itself does.
TEST_F(ReportListTest, TheDryRunOfCorrectCountsWhatCorrectDoesLineByLine) {
  const std::vector<std::string> lines = {
      "john@example.com",
      "   john@example.com   ",
      "JOHN@EXAMPLE.COM",
      "John Smith <john@example.com>",
      "\"Smith, John\" <John@Example.com>",
      "\"john\"@example.com",
      "<john@example.com>",
      "mailto:john@example.com",
      "john@example.com (John)",
      "john@example.com;",
      "john@example.com; jane@example.org",
      "john (at) example (dot) com",
      "john@example",
      "no address here",
      "",
      "john@example.zz",            // no such zone
      "john@yahoo.co",              // a known domain that lost its last label
      "johnnospam4me@example.com",  // a spam-trap substring
      "john@example.com.nospam",
      "j\xC3\xB6hn@example.org",  // an ASCII address would be cut out of a word
      "J\xC3\xBCrgen M\xC3\xBCller <juergen@example.de>",
      // The repair puts the name first: where the address stood, the repaired
      // line has letters of another script.
      "john@example.org <J\xC3\xBCrgen Peter Sc\xC3\xB6ll>",
      "j\xC3\xBCrgen@b\xC3\xBC"
      "cher.de",
      "user@xn--bcher-kva.de",
      "\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90.\xE5\xB9\xBF\xE5\x91\x8A",
  };
  struct Options {
    const char* what;
    std::vector<std::pair<const char*, int>> settings;
    bool line_by_line;  // each line in a list of its own too, not only the whole list
  };
  const std::vector<Options> option_sets = {
      {"defaults", {}, true},
      {"first-level zones", {{"FirstLevel", 1}}, false},
      {"known domains and spam traps", {{"KnownDomains", 1}, {"RemoveIt", 1}}, false},
      {"everything",
       {{"RemoveSubject", 1},
        {"AddMailbox", 1},
        {"KnownDomains", 1},
        {"RemoveIt", 1},
        {"FirstLevel", 1},
        {"Deobfuscate", 1},
        {"DelInvalid", 1}},
       true},
      // Last, as the syntax stays on for the runs after it.
      {"international", {{"IntlAddresses", 1}, {"FirstLevel", 1}}, false},
      {"international, known domains and spam traps",
       {{"IntlAddresses", 1}, {"KnownDomains", 1}, {"RemoveIt", 1}},
       true},
  };
  settings_.SetString("Mailbox", u"info");
  for (const Options& options : option_sets) {
    for (const char* name : {"FirstLevel", "KnownDomains", "RemoveIt", "RemoveSubject",
                             "AddMailbox", "Deobfuscate", "DelInvalid"}) {
      settings_.SetInt(name, 0);
    }
    for (const auto& [name, value] : options.settings) settings_.SetInt(name, value);
    auto expect_same = [&](const std::string& list, const std::string& what, bool cached_too) {
      std::filesystem::remove(dir_ / "source.txt.plkcache");
      UseSource(list);
      std::vector<ListReport> reports;
      for (int run = 0; run < (cached_too ? 2 : 1); ++run) {
        // The second run reads the records from the cache the first wrote.
        ASSERT_TRUE(Run(kReport)) << what;
        reports.push_back(Report());
      }
      ASSERT_TRUE(Run(kCorrect)) << what;
      for (const ListReport& report : reports) {
        EXPECT_EQ(report.correct_would_change, tally_.lines_corrected) << what;
        EXPECT_EQ(report.correct_could_not_repair, tally_.invalid_lines) << what;
      }
    };
    std::string all;
    for (const std::string& line : lines) {
      // With a clean address after it: the loader refuses a list without one.
      if (options.line_by_line) {
        expect_same(line + "\nanchor@example.net\n", std::string(options.what) + ": '" + line + "'",
                    false);
      }
      all += line + "\n";
    }
    expect_same(all, std::string(options.what) + ": the whole list", true);
  }
}

}  // namespace
}  // namespace plk
