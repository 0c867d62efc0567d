// Results keep the line ends of their source: an LF list comes back with LF,
// a CR LF list with CR LF exactly as before (byte for byte the LF result with
// every LF made CR LF), in every action, also when the source is UTF-16 and
// whatever line ends a second list (exclude, donor, concatenated) has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lists/md5.h"
#include "test_support/action_fixture.h"

namespace plk {
namespace {

using testing::ReadBytes;

std::string WithCrLf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every LF made CR: the line ends of a CR list.
std::string WithCr(std::string_view lf) {
  std::string out(lf);
  std::replace(out.begin(), out.end(), '\n', '\r');
  return out;
}

// UTF-16LE with byte-order mark, for ASCII text.
std::string Utf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

class LineEndTest : public testing::ActionFixture {
 protected:
  // Runs `op_type` over `source` (with `other` as the second list) and returns
  // every file the run wrote: the destination, or the split files in order.
  std::string RunAndCollect(int op_type, const std::string& source, const std::string& other) {
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::remove(dir_ / "out.txt");
    std::filesystem::create_directories(dir_ / "out");
    UseSource(source);
    const std::u16string second = File("other.txt", other);
    for (const char* name : {"Exclude", "Donor", "FileAdd"}) settings_.SetString(name, second);
    EXPECT_TRUE(Run(op_type)) << reporter_.LastStatus();
    if (op_type != 1) return Read("out.txt");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out")) {
      files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) all += ReadBytes(file) + "|";
    return all;
  }
};

TEST_F(LineEndTest, EveryActionKeepsTheSourceLineEnds) {
  const std::string source =
      "zed@example.org\n"
      "John Smith <john@example.com>\n"
      "not an address\n"
      "spam@example.net\n"
      "ann(at)example.org\n"
      "ZED@example.org\n"
      "bob@example.info\n";
  const std::string other = "John <zed@example.org>\nMary <bob@example.info>\n";
  const struct {
    const char* action;
    int op_type;
    std::function<void(AppSettings&)> options;
  } cases[] = {
      {"dedupe", 0, [](AppSettings&) {}},
      {"split", 1,
       [this](AppSettings& s) {
         s.SetString("DestinationDir", dir_.U16Path("out"));
         s.SetInt("SplitCriterion", 1);
         s.SetInt("SplitParam", 2);
       }},
      {"concat", 2, [](AppSettings& s) { s.SetInt("ConcatType", 0); }},
      {"exclude", 3, [](AppSettings&) {}},
      {"rich", 4, [](AppSettings&) {}},
      {"poor", 5, [](AppSettings&) {}},
      {"correct", 6, [](AppSettings& s) { s.SetInt("DelInvalid", 0); }},
      {"filter", 7,
       [](AppSettings& s) {
         s.SetInt("DelContain", 1);
         s.SetInt("Contain", 0);
         s.SetString("ContainS", u"spam");
       }},
      {"sort", 8, [](AppSettings& s) { s.SetInt("SortType", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    c.options(settings_);
    // The second list has the other convention: only the source decides.
    const std::string lf = RunAndCollect(c.op_type, source, WithCrLf(other));
    EXPECT_FALSE(lf.empty());
    EXPECT_EQ(lf.find('\r'), std::string::npos) << lf;
    EXPECT_NE(lf.find('\n'), std::string::npos) << lf;

    const std::string crlf = RunAndCollect(c.op_type, WithCrLf(source), other);
    EXPECT_EQ(crlf, WithCrLf(lf));

    // Lines that end in CR alone are lines too, and keep their CR.
    const std::string cr = RunAndCollect(c.op_type, WithCr(source), other);
    EXPECT_EQ(cr, WithCr(lf));

    // A UTF-16 source follows the same rule; the result is in the code page.
    EXPECT_EQ(RunAndCollect(c.op_type, Utf16(source), other), lf);
    EXPECT_EQ(RunAndCollect(c.op_type, Utf16(WithCrLf(source)), other), crlf);
    EXPECT_EQ(RunAndCollect(c.op_type, Utf16(WithCr(source)), other), cr);
  }
}

TEST_F(LineEndTest, CrListsAreReadAsCrEndedLines) {
  // The list of the report: read as one line, it kept only its first address.
  const std::string mac = "a@example.com\rJohn <b@example.com>\rc@example.com\r";
  const struct {
    const char* what;
    std::string source;
    std::string expected;
  } cases[] = {
      {"CR list", mac, mac},
      {"last line without CR", "a@example.com\rb@example.com\ra@example.com",
       "a@example.com\rb@example.com\r"},
      // One CR is no list convention: a line that ends in CR before its LF.
      {"a single CR", "a@example.com\r", "a@example.com\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunAndCollect(0, c.source, ""), c.expected);
  }
}

TEST_F(LineEndTest, TheCacheOfACrListIsNeverOneMadeForItsBytesAsOneLine) {
  // A cache of the same bytes written when the list was taken for one long
  // line holds the bytes' plain digest: the CR list's cache never does, so no
  // such cache is ever taken for it.
  const std::string mac = "a@example.com\rJohn <b@example.com>\rc@example.com\ra@example.com\r";
  UseSource(mac);
  ASSERT_TRUE(Run(0));
  const std::string once = Read("out.txt");
  EXPECT_EQ(once, "a@example.com\rJohn <b@example.com>\rc@example.com\r");
  CQFSMD5::Digest digest{};
  ASSERT_TRUE(CQFSMD5().HashFile(dir_.U16Path("source.txt"), digest));
  std::string plain;
  for (const char16_t c : CQFSMD5::ToHex(digest)) {
    plain += static_cast<char>(c);
    plain += '\0';
  }
  const std::string cache = Read("source.txt.plkcache");
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache.find(plain), std::string::npos);
  // Its own cache serves the next run.
  ASSERT_TRUE(Run(0));
  EXPECT_TRUE(reporter_.LogContains("cached elements loaded"))
      << ::testing::PrintToString(reporter_.Logs());
  EXPECT_EQ(Read("out.txt"), once);
}

TEST_F(LineEndTest, SplitBySizeCountsTheLineEndsItWrites) {
  // A file is full when its characters, each line counted with the line end
  // really written, would pass 1 KB; counting LF lists as CR LF would close
  // their files about 55 bytes early.
  std::string source;
  for (int i = 0; i < 200; ++i) source += "u" + std::to_string(1000 + i) + "@example.org\n";
  settings_.SetString("DestinationDir", dir_.U16Path("out"));
  settings_.SetInt("SplitCriterion", 0);
  settings_.SetInt("SplitParam", 1);  // 1 KB a file
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    const std::string files = RunAndCollect(1, crlf ? WithCrLf(source) : source, "");
    std::vector<std::size_t> sizes;
    for (std::size_t start = 0, bar; (bar = files.find('|', start)) != std::string::npos;
         start = bar + 1) {
      sizes.push_back(bar - start);
    }
    ASSERT_GE(sizes.size(), 3u);
    sizes.pop_back();  // the last file holds what was left
    for (const std::size_t size : sizes) {
      // The size check counts every line end, the last one's too.
      EXPECT_LE(size, 1024u);
      EXPECT_GT(size, 1024u - 20);
    }
  }
}

}  // namespace
}  // namespace plk
