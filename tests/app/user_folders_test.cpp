/*
 * Runs the folder functions under chosen environment values and compares the folders they return.
 * Each case builds EnvCase guards, which change the process environment and put it back when the
 * loop body ends, so no case sees another's values. The functions must therefore read the
 * environment on every call. Where HOME is not usable, the expected home comes from PasswordHome,
 * which asks the password database directly.
 */
#include "app/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/text.h"

namespace plk {
namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class EnvCase {
 public:
  EnvCase(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied into a string first, because the pointer from getenv may no longer
    // be valid after setenv or unsetenv.
    if (const char* old = ::getenv(name)) old_ = old;
    // An empty string and no value are different cases: "" leaves the variable set but empty,
    // nullopt removes it.
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that did not exist before is removed again, not left empty.
  ~EnvCase() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps after a later change.
  EnvCase(const EnvCase&) = delete;
  EnvCase& operator=(const EnvCase&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The user's home in the password database, with one trailing '/'.
std::string PasswordHome() {
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return "";
  // "/home/ann//" becomes "/home/ann/", while "/" stops the loop at size 1 and gets no second
  // slash.
  std::string home = entry->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home == "/" ? home : home + "/";
}

constexpr const char* kPasswordHome = "<password database>";

TEST(UserFolders, HomeAndXdgBaseFoldersForEveryKindOfValue) {
  ASSERT_FALSE(PasswordHome().empty()) << "the test needs a user with a home folder";
  struct Case {
    const char* what;
    std::optional<std::string> home;
    std::optional<std::string> xdg;  // the same value for the three XDG variables
    std::string expected_home;       // kPasswordHome: the password database's
    // The three folders, each "" (none), or a suffix to the expected home
    // (when it starts with '.'), or an absolute folder.
    std::string config, data, cache;
  };
  // An empty or relative value counts as unset, for HOME and the XDG variables alike.
  const Case cases[] = {
      {"both unset", std::nullopt, std::nullopt, kPasswordHome, ".config/", ".local/share/",
       ".cache/"},
      {"empty HOME, empty XDG", "", "", kPasswordHome, ".config/", ".local/share/", ".cache/"},
      {"relative HOME, relative XDG", "home/ann", "xdg", kPasswordHome, ".config/", ".local/share/",
       ".cache/"},
      {"absolute HOME, XDG unset", "/home/ann", std::nullopt, "/home/ann/", ".config/",
       ".local/share/", ".cache/"},
      {"absolute HOME with slashes, empty XDG", "/home/ann//", "", "/home/ann/", ".config/",
       ".local/share/", ".cache/"},
      {"absolute HOME, relative XDG", "/home/ann", "./xdg", "/home/ann/", ".config/",
       ".local/share/", ".cache/"},
      {"absolute HOME, absolute XDG", "/home/ann", "/srv/xdg/", "/home/ann/", "/srv/xdg/",
       "/srv/xdg/", "/srv/xdg/"},
      {"unset HOME, absolute XDG", std::nullopt, "/srv/xdg", kPasswordHome, "/srv/xdg/",
       "/srv/xdg/", "/srv/xdg/"},
      {"root as HOME", "/", std::nullopt, "/", ".config/", ".local/share/", ".cache/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvCase home("HOME", c.home);
    EnvCase config("XDG_CONFIG_HOME", c.xdg);
    EnvCase data("XDG_DATA_HOME", c.xdg);
    EnvCase cache("XDG_CACHE_HOME", c.xdg);
    const std::string expected_home =
        c.expected_home == kPasswordHome ? PasswordHome() : c.expected_home;
    auto expect = [&](const std::string& folder) {
      // With the home "/home/ann/", ".config/" gives "/home/ann/.config/"; "/srv/xdg/" is taken as
      // it is.
      return folder.starts_with('.') ? expected_home + folder : folder;
    };
    EXPECT_EQ(Utf16ToUtf8(HomeFolder()), expected_home);
    EXPECT_EQ(Utf16ToUtf8(ConfigHome()), expect(c.config));
    EXPECT_EQ(Utf16ToUtf8(DataHome()), expect(c.data));
    EXPECT_EQ(Utf16ToUtf8(CacheHome()), expect(c.cache));
    const std::u16string documents = DocumentsFolder();
    // An assertion, since front() and back() need a character.
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(documents.front(), u'/');
    EXPECT_EQ(documents.back(), u'/');
  }
}

TEST(UserFolders, TemporaryFolderWithOneTrailingSeparator) {
  const struct {
    std::optional<std::string> tmpdir;
    std::u16string expected;
  } cases[] = {
      {"/var/tmp//", u"/var/tmp/"},
      {"/var/tmp", u"/var/tmp/"},
      {"", u"/tmp/"},
      {std::nullopt, u"/tmp/"},
  };
  for (const auto& c : cases) {
    EnvCase tmp("TMPDIR", c.tmpdir);
    EXPECT_EQ(TempFolder(), c.expected) << c.tmpdir.value_or("(unset)");
  }
}

// An empty path stays empty, so "no folder" never turns into the root.
TEST(UserFolders, TrailingSeparator) {
  EXPECT_EQ(WithTrailingSeparator(u""), u"");
  EXPECT_EQ(WithTrailingSeparator(u"/"), u"/");
  EXPECT_EQ(WithTrailingSeparator(u"///"), u"/");
  EXPECT_EQ(WithTrailingSeparator(u"/a"), u"/a/");
  EXPECT_EQ(WithTrailingSeparator(u"/a//"), u"/a/");
}

}  // namespace
}  // namespace plk
