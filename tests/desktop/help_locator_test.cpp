/*
 * Checks where the help pages are looked for and how a topic becomes an address. A ChooseHelp or
 * ChooseHelpIn call settles on a folder or on the online help, and HelpIsOnline and
 * HelpTopicAddress then answer from that choice without being given it again, so a test has to
 * choose before it asks.
 */
#include "desktop/help_locator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/text.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::TempDir;

// The help topics of the wizard's pages, as the pages name them.
constexpr const char16_t* kTopics[] = {u"Intro.htm", u"Wz01.htm", u"Wz02.htm",  u"Wz03.htm",
                                       u"Wz04.htm",  u"Wz05.htm", u"Wz06.htm",  u"Wz08.htm",
                                       u"Wz09.htm",  u"Wz10.htm", u"Wz11.htm", u"Finish.htm"};

// Undoes the percent-encoding of a file URL's path.
std::u16string Unescaped(const std::u16string& path) {
  // A character can take several escapes, so the bytes are gathered first and decoded as UTF-8 at
  // the end: %C3%A4 becomes the bytes C3 A4, then one letter.
  std::string bytes;
  const std::string text = Utf16ToUtf8(path);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return Utf8ToUtf16(bytes);
}

TEST(HelpLocatorTest, WithoutAHelpFolderTheOnlineHelpWithTheLanguageCode) {
  TempDir dir;
  ChooseHelpIn(1031, u"DEU", {dir.path(), dir / "missing"});
  EXPECT_TRUE(HelpIsOnline());
  EXPECT_EQ(HelpTopicAddress(u"Wz09.htm"),
            u"https://www.quillfen.example/documentation/help/plk/deu/index.html?wz09.htm");
  EXPECT_EQ(HelpTopicAddress(u""), u"");
}

TEST(HelpLocatorTest, TheFirstFolderWithTheLanguagesHelpWins) {
  TempDir dir;
  // The first folder has help for 1031 only, so a search for 1033 must pass it by. An empty
  // language folder is enough to match; no page is needed.
  std::filesystem::create_directories(dir / "first" / "help" / "1031");
  std::filesystem::create_directories(dir / "my help" / "help" / "1033");
  std::filesystem::create_directories(dir / "later" / "help" / "1033");
  ChooseHelpIn(1033, u"ENG", {dir / "first", dir / "my help", dir / "later"});
  EXPECT_FALSE(HelpIsOnline());
  // Topic pages are lower case; the path is a percent-encoded file URL.
  EXPECT_EQ(HelpTopicAddress(u"Wz09.htm"),
            u"file://" + Utf8ToUtf16(dir.path().string()) + u"/my%20help/help/1033/wz09.htm");
  EXPECT_EQ(FileUrl("/a/b-c_d.e~f/\xC3\xA4#?%"), u"file:///a/b-c_d.e~f/%C3%A4%23%3F%25");
}

TEST(HelpLocatorTest, TheShippedEnglishHelpHasEveryTopic) {
  ChooseHelp(1033, u"ENG");
  ASSERT_FALSE(HelpIsOnline());
  for (const char16_t* topic : kTopics) {
    const std::u16string address = HelpTopicAddress(topic);
    ASSERT_TRUE(address.starts_with(u"file://")) << Utf16ToUtf8(address);
    const std::filesystem::path page = PathFromUtf16(Unescaped(address.substr(7)));
    EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
  }
}

}  // namespace
}  // namespace plk
