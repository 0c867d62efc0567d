#include "maildomain/host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace plk {
namespace {

TEST(IsMailHostNameTest, AcceptsOnlyHostNamesThatMayBeAskedAbout) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  // 4 labels of 61 + ".com": 61 * 4 + 3 dots + 4 = 251; one more label char each way.
  const std::string long_ok = std::string(61, 'a') + "." + std::string(61, 'b') + "." +
                              std::string(61, 'c') + "." + std::string(63, 'd') + ".com";
  const std::string too_long = long_ok + "x";
  ASSERT_EQ(long_ok.size(), 253u);
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"example.com", true},
      {"Mail.Example.COM", true},
      {"a-b.c0.example.org", true},
      {"1.2.3.example.com", true},
      {"x." + label63 + ".com", true},
      {long_ok, true},
      {"", false},
      {"localhost", false},           // one label
      {"example.com.", false},        // trailing dot
      {".example.com", false},        // empty first label
      {"a..example.com", false},      // empty label
      {"-a.example.com", false},      // hyphen at a label's start
      {"a-.example.com", false},      // hyphen at a label's end
      {"under_score.com", false},     // not a letter, digit or hyphen
      {"exa mple.com", false},        // blank
      {"ex\xc3\xa4mple.com", false},  // non-ASCII
      {"10.0.0.1", false},            // all-numeric last label
      {"x." + label64 + ".com", false},
      {too_long, false},
      {std::string("exa\0mple.com", 12), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsMailHostName(c.name), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace plk
