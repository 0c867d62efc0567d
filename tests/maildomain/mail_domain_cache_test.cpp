/*
 * Checks the on-disk store of mail verdicts by writing with one cache object and reading back with
 * another, so what is compared has gone through the file. Put fills a cache, Save writes it out
 * and drops what is too old, and Load followed by Find brings answers back. The current time and
 * the age limits are passed in as arguments, which lets the tests make an answer old without
 * waiting. The fixture gives each test its own temporary folder; the last suite needs none, as it
 * looks at how the default path follows the environment.
 */
#include "maildomain/mail_domain_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/text.h"
#include "app/user_folders.h"
#include "test_support/replace_faults.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr std::int64_t kDay = 24 * 60 * 60;
// Appears digit for digit as 1800000000 in the file texts that the tests write and compare, so
// changing it means changing those strings too.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kWeek = 7 * kDay;

class MailDomainCacheTest : public ::testing::Test {
 protected:
  // The folders below the temporary one are not made here. Several tests call Save straight away
  // and so depend on it to create them.
  std::filesystem::path Path() const { return dir_ / "cache" / "Quillfen" / "mail-domains"; }
  TempDir dir_;
};

TEST_F(MailDomainCacheTest, KeepsAnswersWithTheirTimeAndForgetsOldOnes) {
  MailDomainCache cache(Path());
  EXPECT_EQ(cache.Load(), MailDomainCache::LoadResult::kMissing);
  cache.Put("mx.test", MailVerdict::kCan, kNow);
  // Six days old against a limit of seven, so it survives the save; the next entry, at eight days,
  // does not.
  cache.Put("gone.test", MailVerdict::kCannot, kNow - 6 * kDay);
  cache.Put("stale.test", MailVerdict::kCan, kNow - 8 * kDay);
  cache.Put("unsure.test", MailVerdict::kUnknown, kNow);  // never kept
  cache.Put("not a host", MailVerdict::kCannot, kNow);    // never kept
  ASSERT_TRUE(cache.Save(kNow, kWeek));

  // The file and its folder belong to the user alone.
  struct stat st;
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(Path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second object starts empty, so whatever it finds can come only from the file.
  MailDomainCache again(Path());
  ASSERT_EQ(again.Load(), MailDomainCache::LoadResult::kLoaded);
  EXPECT_EQ(again.size(), 2u);  // the stale answer was dropped when saving
  EXPECT_EQ(again.Find("mx.test", kNow, kWeek), MailVerdict::kCan);
  EXPECT_EQ(again.Find("gone.test", kNow, kWeek), MailVerdict::kCannot);
  // Stored at six days before kNow and asked for two days after it, the answer is eight days old.
  // Find applies the limit itself, even to an entry that passed it when saved.
  EXPECT_EQ(again.Find("gone.test", kNow + 2 * kDay, kWeek), std::nullopt);  // now too old
  // Asked a day before its own time stamp, the answer has a negative age. A bare "not older than a
  // week" comparison would let it through.
  EXPECT_EQ(again.Find("mx.test", kNow - kDay, kWeek), std::nullopt);        // from the future
  EXPECT_EQ(again.Find("unsure.test", kNow, kWeek), std::nullopt);
  EXPECT_EQ(again.Find("stale.test", kNow, kWeek), std::nullopt);
}

TEST_F(MailDomainCacheTest, SaveLeavesTheOldFileOrTheNewOneWhicheverCallFails) {
  {
    MailDomainCache first(Path());
    first.Put("old.test", MailVerdict::kCan, kNow - kDay);
    ASSERT_TRUE(first.Save(kNow, kWeek));
  }
  // Taken after the first cache has saved, these bytes are what must still be there, whole, when a
  // later save fails.
  const std::string old_text = ReadBytes(Path());
  testing::ExpectWholeOrNothingAtEveryFault(Path(), old_text, [&](FileSystem& fs) {
    // A new cache on each call keeps entries of one round from leaking into the next. It takes its
    // file system from the helper, and the callback hands back what Save reported, so the claimed
    // result can be held against the file.
    MailDomainCache cache(Path(), &fs);
    cache.Put("new.test", MailVerdict::kCannot, kNow);
    return cache.Save(kNow, kWeek);
  });
}

TEST_F(MailDomainCacheTest, DamagedFileIsIgnoredAndRebuilt) {
  const std::string header = "postlark-mail-domains 2\n";
  // One answer per line: time, verdict letter, the servers that were asked, then the domain, with
  // single blanks between. The closing line "end 1" gives the number of answers, which is how a
  // file cut short is noticed.
  const std::string good_line = "1800000000 c system mx.test\n";
  // Most cases spoil one detail of an otherwise good file. The last one passes its length, 29,
  // because a string built from the bare literal would stop at the zero byte inside the name and
  // the case would test something else.
  const std::string cases[] = {
      "",                                                   // empty
      "\x89PNG\r\n\x1a\n binary",                           // another kind of file
      "postlark-mail-domains 9\n" + good_line + "end 1\n",  // unknown version
      // The older format, which did not say who answered.
      "postlark-mail-domains 1\n1800000000 c mx.test\nend 1\n",
      header + good_line,                                         // cut off before the end line
      header + good_line + "end 1",                               // end line cut off
      header + good_line + "end 2\n",                             // wrong count
      header + good_line + "end 1\nmore\n",                       // text after the end
      header + "1800000000 x system mx.test\nend 1\n",            // unknown verdict
      header + "-5 c system mx.test\nend 1\n",                    // negative time
      header + "99999999999999999999 c system mx.test\nend 1\n",  // time out of range
      header + "1800000000 c system exa mple.test\nend 1\n",      // not a host name
      header + "1800000000 c system\nend 1\n",                    // no domain
      header + "1800000000 c mx.test\nend 1\n",                   // no servers
      header + "1800000000  c system mx.test\nend 1\n",           // two blanks
      header + std::string("1800000000 c system mx.te\0st\n", 29) + "end 1\n",
  };
  for (const std::string& text : cases) {
    std::filesystem::create_directories(Path().parent_path());
    WriteBytes(Path(), text);
    MailDomainCache cache(Path());
    EXPECT_EQ(cache.Load(), MailDomainCache::LoadResult::kDamaged)
        << ::testing::PrintToString(text);
    // Damage anywhere discards the whole file. With "end 2" one good line has been read before the
    // count turns out wrong, and that line must not stay behind in the cache.
    EXPECT_EQ(cache.size(), 0u);
    cache.Put("a-only.test", MailVerdict::kCan, kNow);
    ASSERT_TRUE(cache.Save(kNow, kWeek));
    // Comparing all bytes shows that the save replaced the damaged text: mx.test, present in
    // several of the cases, is not carried over.
    EXPECT_EQ(ReadBytes(Path()), header + "1800000000 c system a-only.test\nend 1\n");
  }

  // A folder where the file should be: unreadable, and not writable either.
  std::filesystem::remove(Path());
  std::filesystem::create_directories(Path());
  MailDomainCache cache(Path());
  EXPECT_EQ(cache.Load(), MailDomainCache::LoadResult::kDamaged);
  cache.Put("a-only.test", MailVerdict::kCan, kNow);
  EXPECT_FALSE(cache.Save(kNow, kWeek));
  // The failed save must not have removed the folder to make room for its file.
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(MailDomainCacheTest, SaveKeepsWhatAnotherRunWroteMeanwhile) {
  MailDomainCache first(Path());
  MailDomainCache second(Path());
  // Both load before either saves, so neither knows of the other's answers. The second save can
  // keep them only by reading the file again at that moment.
  first.Load();
  second.Load();
  first.Put("mx.test", MailVerdict::kCan, kNow - kDay);
  first.Put("both.test", MailVerdict::kCan, kNow - kDay);
  ASSERT_TRUE(first.Save(kNow, kWeek));
  second.Put("nullmx.test", MailVerdict::kCannot, kNow);
  // Stamped kNow against the kNow - kDay of the first cache. The time decides between the two
  // answers for both.test.
  second.Put("both.test", MailVerdict::kCannot, kNow);  // the newer answer wins
  ASSERT_TRUE(second.Save(kNow, kWeek));

  MailDomainCache merged(Path());
  ASSERT_EQ(merged.Load(), MailDomainCache::LoadResult::kLoaded);
  // mx.test from the first run, nullmx.test from the second, and both.test counted once.
  EXPECT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged.Find("mx.test", kNow, kWeek), MailVerdict::kCan);
  EXPECT_EQ(merged.Find("nullmx.test", kNow, kWeek), MailVerdict::kCannot);
  EXPECT_EQ(merged.Find("both.test", kNow, kWeek), MailVerdict::kCannot);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(MailDomainCacheTest, AnswersBelongToTheirServersAndUnknownOnesLastMinutes) {
  MailDomainCache cache(Path());
  // The same domain is stored twice with opposite verdicts. The servers are part of the key, so
  // neither entry replaces the other.
  cache.Put("mx.test", "127.0.0.1:5353", MailVerdict::kCannot, kNow);
  cache.Put("mx.test", MailDomainCache::kSystemServers, MailVerdict::kCan, kNow);
  cache.Put("slow.test", "127.0.0.1:5353", MailVerdict::kUnknown, kNow - 30 * 60);
  cache.Put("older.test", "127.0.0.1:5353", MailVerdict::kUnknown, kNow - 2 * 60 * 60);
  // The third argument is a separate age limit, in seconds, for unknown answers. At one hour it
  // keeps slow.test, 30 minutes old, and drops older.test, two hours old.
  ASSERT_TRUE(cache.Save(kNow, kWeek, 60 * 60));

  MailDomainCache again(Path());
  ASSERT_EQ(again.Load(), MailDomainCache::LoadResult::kLoaded);
  // Two entries for mx.test, one per server, and slow.test.
  EXPECT_EQ(again.size(), 3u);  // the unknown answer older than an hour was dropped
  const auto theirs = again.Find("mx.test", "127.0.0.1:5353", kNow, kWeek, 3600);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->verdict, MailVerdict::kCannot);
  EXPECT_EQ(theirs->time, kNow);
  // The form without a server looks under kSystemServers, hence kCan here although the named
  // server said kCannot.
  EXPECT_EQ(again.Find("mx.test", kNow, kWeek), MailVerdict::kCan);
  EXPECT_FALSE(again.Find("mx.test", "127.0.0.2:53", kNow, kWeek, 3600));
  const auto slow = again.Find("slow.test", "127.0.0.1:5353", kNow, kWeek, 3600);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->verdict, MailVerdict::kUnknown);
  // 30 minutes old at kNow and asked for 31 minutes later makes 61, just past the hour.
  EXPECT_FALSE(again.Find("slow.test", "127.0.0.1:5353", kNow + 31 * 60, kWeek, 3600));
  EXPECT_FALSE(again.Find("slow.test", "127.0.0.1:5353", kNow, kWeek, 0));  // switched off
}

// Something at the cache path that others could have put there or changed
// is neither believed nor written through; a new private file replaces it.
TEST_F(MailDomainCacheTest, UntrustedFileIsIgnoredAndReplacedNeverFollowed) {
  // The time equals kNow, so age alone would not stop Find from returning this entry.
  const std::string planted = "postlark-mail-domains 2\n1800000000 n system mx.test\nend 1\n";
  const std::filesystem::path elsewhere = dir_ / "victim.txt";
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"world-writable file",
       [&] {
         WriteBytes(Path(), planted);
         ::chmod(Path().c_str(), 0666);
       }},
      {"group-writable file",
       [&] {
         WriteBytes(Path(), planted);
         ::chmod(Path().c_str(), 0620);
       }},
      {"link to a file",
       [&] {
         WriteBytes(elsewhere, planted);
         // The target lies outside the cache folder. Writing through the link would change that
         // file, which the comparison at the end of the loop would show.
         std::filesystem::create_symlink(elsewhere, Path());
       }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0); }},
      // Only root can give a file away; others skip this case.
      {"file of another user",
       [&] {
         WriteBytes(Path(), planted);
         ::chmod(Path().c_str(), 0600);
         // If the owner cannot be changed, the file is removed again, and the loop takes the empty
         // path as its sign to skip the case.
         if (::chown(Path().c_str(), 65534, 65534) != 0) std::filesystem::remove(Path());
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty cache folder. The link's target is outside it and has to be
    // removed separately, or it would still exist in the cases after the link.
    std::filesystem::remove_all(dir_ / "cache");
    std::filesystem::create_directories(Path().parent_path());
    std::filesystem::remove(elsewhere);
    c.make();
    // symlink_status looks at the entry itself and does not follow a link, so a path counts as
    // present even if it is a link.
    if (!std::filesystem::exists(std::filesystem::symlink_status(Path()))) continue;
    MailDomainCache cache(Path());
    // For the FIFO this also shows that Load returns at all: a plain blocking open for reading
    // waits until a writer turns up.
    EXPECT_EQ(cache.Load(), MailDomainCache::LoadResult::kUnsafe) << c.what;
    EXPECT_EQ(cache.Find("mx.test", kNow, kWeek), std::nullopt) << c.what;
    cache.Put("a-only.test", MailVerdict::kCan, kNow);
    ASSERT_TRUE(cache.Save(kNow, kWeek)) << c.what;
    struct stat st;
    // lstat, because stat would follow a link left in place and report its target as a regular
    // file.
    ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    EXPECT_EQ(ReadBytes(Path()),
              "postlark-mail-domains 2\n1800000000 c system a-only.test\nend 1\n")
        << c.what;
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(ReadBytes(elsewhere), planted) << c.what;  // the link's target untouched
    }
  }
}

TEST(MailDomainCachePathTest, FollowsXdgCacheHome) {
  {
    testing::ScopedEnv cache("XDG_CACHE_HOME", "/srv/cache");
    EXPECT_EQ(MailDomainCache::DefaultPath(), "/srv/cache/Quillfen/Postlark/mail-domains");
  }
  // Stays in force to the end of the test, so both HOME cases below run with a cache folder
  // setting that has to be passed over.
  testing::ScopedEnv cache("XDG_CACHE_HOME", "relative");  // ignored, as XDG says
  {
    testing::ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(MailDomainCache::DefaultPath(), "/home/ann/.cache/Quillfen/Postlark/mail-domains");
  }
  // Without a usable HOME the user's home from the password database: the
  // cache still has its place, beside the other folders.
  testing::ScopedEnv home("HOME", "");
  // With an empty home folder the expected path below would be a relative one and the comparison
  // would prove little.
  ASSERT_FALSE(HomeFolder().empty());
  EXPECT_EQ(MailDomainCache::DefaultPath(),
            PathFromUtf16(HomeFolder()) / ".cache" / "Quillfen" / "Postlark" / "mail-domains");
}

}  // namespace
}  // namespace plk
