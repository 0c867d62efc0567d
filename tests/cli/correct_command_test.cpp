// End-to-end tests of `plk-cli correct` and of the correct action run through
// `plk-cli run`: the real program with its own settings and data folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/run_program.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs the real correction job as a child process on small lists and compares exit codes, console
// text, log entries and written bytes with what is expected. The environment given to the program
// points its settings, data and temporary files into one scratch folder, so the runs of a test
// share state: what --save stores and the lists placed in the data folder are there for the next
// run. Some tests depend on that order, such as a run with options followed by a plain one that
// must use the defaults. Exit code 0 stands for a finished job, 1 for an aborted one and 2 for a
// refused command line.
class CorrectCommandTest : public ::testing::Test {
 protected:
  // The XDG folders keep the tests away from the settings and lists of whoever runs them. The
  // locale is fixed to UTF-8 because some lists hold non-ASCII bytes, whose handling must not
  // depend on the machine.
  ProgramResult Run(const std::vector<std::string>& args) {
    return testing::RunProgram(PLK_CLI_PATH, args,
                               {{"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                {"XDG_DATA_HOME", (dir_ / "data").string()},
                                {"TMPDIR", (dir_ / "tmp").string()},
                                {"LC_ALL", "C.UTF-8"}});
  }
  static std::string Data(const std::string& name) {
    return ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / name);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  bool Contains(const std::string& text, const std::string& needle) const {
    return text.find(needle) != std::string::npos;
  }
  // Counts direct entries only, not those in subfolders. The iterator throws when the folder is
  // missing, so this relies on SetUp having created it.
  std::size_t TempFilesLeft() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_ / "tmp"),
                                                  std::filesystem::directory_iterator()));
  }

  // The config and data folders are not created here, so the first run of a test starts without
  // saved settings or installed lists.
  void SetUp() override { std::filesystem::create_directories(dir_ / "tmp"); }

  // GoogleTest builds a new fixture object for each test, so saved settings and installed lists do
  // not carry over from one test to another.
  TempDir dir_;
};

TEST_F(CorrectCommandTest, DamagedListWithThePageDefaults) {
  WriteBytes(dir_ / "list.txt", Data("correct_damaged.txt"));
  const ProgramResult r = Run({"correct", Path("list.txt"), "-o", Path("out.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), Data("correct_damaged_expected.txt"));
  // The counts belong together: 20 saved and 2 dropped make 22 lines, and 18 corrected of 22 is
  // 81.82%. A line added to the data file shifts them.
  EXPECT_TRUE(Contains(r.out, "20 line(s) saved successfully, 2 line(s) with error(s) not saved"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "18 line(s) was corrected (81.82%)")) << r.out;
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), Data("correct_damaged.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// Addresses with letters of other scripts: no repair may delete one, so the
// lines stay as read (or are dropped) instead of becoming other mailboxes
// ("rgen@bcher.de" of "jürgen@bücher.de"). The ASCII lines are repaired as
// ever.
TEST_F(CorrectCommandTest, LettersOfOtherScriptsAreNeverRemoved) {
  WriteBytes(dir_ / "list.txt", Data("correct_international.txt"));
  ProgramResult r =
      Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--log", Path("log.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // gmial.com stays as it is, since typo repair has to be asked for with --fix-typos.
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"),
            "user@xn--bcher-kva.de\n"
            "mary@gmial.com\n"
            "J\xC3\xBCrgen M\xC3\xBCller <jm@example.de>\n");
  EXPECT_TRUE(Contains(r.out, "3 line(s) saved successfully, 7 line(s) with error(s) not saved"))
      << r.out;
  // The share is taken from all lines read, 2 of 3 + 7 = 10, and not from the 3 saved, which would
  // give 66.67%.
  EXPECT_TRUE(Contains(r.out, "2 line(s) was corrected (20.00%)")) << r.out;
  const std::string log = ReadBytes(dir_ / "log.txt");
  // The literals are split after \xBC and \x9C because a hex escape takes in every hex digit that
  // follows: the c of "cher" would otherwise become part of the escape.
  for (const char* line : {"INV: Line#1: j\xC3\xBCrgen@b\xC3\xBC"
                           "cher.de\n",
                           "INV: Line#2: J\xC3\x9CRGEN@B\xC3\x9C"
                           "CHER.DE\n",
                           "INV: Line#9: j\xC3\xB6hn@example.org\n"}) {
    EXPECT_TRUE(Contains(log, line)) << line << log;
  }
  // The colon after the number matters: without it Line#1 would also match Line#10.
  for (const char* unrepaired : {"Line#1:", "Line#2:", "Line#4:", "Line#9:"}) {
    EXPECT_FALSE(Contains(log, std::string("NEW: ") + unrepaired)) << log;
  }

  // Kept: every line that is not repaired is written byte for byte.
  r = Run({"correct", Path("list.txt"), "-o", Path("kept.txt"), "--keep-invalid", "--quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string expected = Data("correct_international.txt");
  const std::string repaired_from = "J\xC3\xBCrgen M\xC3\xBCller <jm @ example.de>";
  // The expected text is the input with this one piece changed. If the data file no longer holds
  // it, find returns npos and replace throws std::out_of_range, which fails the test.
  expected.replace(expected.find(repaired_from), repaired_from.size(),
                   "J\xC3\xBCrgen M\xC3\xBCller <jm@example.de>");
  EXPECT_EQ(ReadBytes(dir_ / "kept.txt"), expected);
}

TEST_F(CorrectCommandTest, EveryOptionReachesTheJob) {
  // Most lines answer to one option: XYZ to --remove, the bare domain to --add-mailbox, yahoo.co
  // to --no-known-domains, .REMOVE to --remove-known-substrings and the unknown zone to
  // --no-check-tld.
  WriteBytes(dir_ / "list.txt",
             "joXYZhn@example.org\n"
             "example.com\n"
             "ann@example.net ?subject=Hi&body=Hello\n"
             "bob@yahoo.co\n"
             "carl.REMOVE@example.org\n"
             "dan@example.invalidzone\n");
  const std::string log = Path("run.log");
  ProgramResult r =
      Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--log", log, "--save",
           "--no-remove-subject", "--add-mailbox", "sales", "--remove", "XYZ", "--no-known-domains",
           "--remove-known-substrings", "--no-check-tld", "--keep-invalid"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // With the defaults bob would get yahoo.co.uk and dan would be dropped, as the plain run further
  // down shows.
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"),
            "john@example.org\n"
            "sales@example.com\n"
            "ann@example.net\n"
            "bob@yahoo.co\n"
            "carl@example.org\n"
            "dan@example.invalidzone\n");
  // The subject stays in the repaired line when it is not removed.
  EXPECT_FALSE(Contains(ReadBytes(log), "SRC: Line#3:")) << ReadBytes(log);

  const ProgramResult shown = Run({"settings", "show"});
  // An option that switches something off is stored as 0 under the positive name, so
  // --keep-invalid gives DelInvalid = 0. An option with a text sets two values: --remove XYZ gives
  // RemoveCustom = 1 and Custom = "XYZ".
  for (const char* expected :
       {"OpType = 6 (integer)", "RemoveSubject = 0 (integer)", "AddMailbox = 1 (integer)",
        "Mailbox = \"sales\" (string)", "RemoveCustom = 1 (integer)", "Custom = \"XYZ\" (string)",
        "KnownDomains = 0 (integer)", "RemoveIt = 1 (integer)", "FirstLevel = 0 (integer)",
        "DelInvalid = 0 (integer)"}) {
    EXPECT_TRUE(Contains(shown.out, expected)) << expected << "\n" << shown.out;
  }

  // Without options: the page defaults, written as such.
  r = Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--save", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The config folder still holds the values saved above. If the command took its missing options
  // from there, joXYZhn would become john and example.com would get the mailbox sales.
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"),
            "joXYZhn@example.org\n"
            "info@example.com\n"
            "ann@example.net\n"
            "bob@yahoo.co.uk\n"
            "carl.REMOVE@example.org\n");
  const ProgramResult defaults = Run({"settings", "show"});
  // Saving has to overwrite the earlier values even where the default is 0 or an empty text; a
  // setting that was skipped would still show XYZ here.
  for (const char* expected :
       {"RemoveSubject = 1 (integer)", "AddMailbox = 1 (integer)", "Mailbox = \"info\" (string)",
        "RemoveCustom = 0 (integer)", "Custom = \"\" (string)", "KnownDomains = 1 (integer)",
        "RemoveIt = 0 (integer)", "FirstLevel = 1 (integer)", "DelInvalid = 1 (integer)"}) {
    EXPECT_TRUE(Contains(defaults.out, expected)) << expected << "\n" << defaults.out;
  }
  const ProgramResult no_mailbox =
      Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--no-add-mailbox", "--quiet"});
  EXPECT_EQ(no_mailbox.exit_code, 0);
  EXPECT_FALSE(Contains(ReadBytes(dir_ / "out.txt"), "example.com"));
}

TEST_F(CorrectCommandTest, HelpShowsTheDefaultsAndBadUsageExitsWithTwo) {
  const ProgramResult help = Run({"correct", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* expected :
       {"--no-remove-subject", "--add-mailbox", "NAME=info", "--no-add-mailbox", "--remove",
        "--no-known-domains", "--remove-known-substrings", "--no-check-tld", "--keep-invalid",
        "default: removed", "default: deleted", "default: verified"}) {
    EXPECT_TRUE(Contains(help.out, expected)) << expected << "\n" << help.out;
  }
  WriteBytes(dir_ / "list.txt", "a@example.org\n");
  // Three refusals: no destination, two options that contradict each other, and an empty text to
  // remove. The last two name --in-place, so comparing list.txt afterwards shows that they stop
  // before writing.
  EXPECT_EQ(Run({"correct", Path("list.txt")}).exit_code, 2);
  EXPECT_EQ(
      Run({"correct", Path("list.txt"), "--in-place", "--add-mailbox", "x", "--no-add-mailbox"})
          .exit_code,
      2);
  EXPECT_EQ(Run({"correct", Path("list.txt"), "--in-place", "--remove", ""}).exit_code, 2);
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "a@example.org\n");
}

TEST_F(CorrectCommandTest, DeobfuscateAndFixTyposRepairTheExampleList) {
  // "Kate at Home" guards against turning the word "at" of a display name into @. The last line
  // would be dropped as invalid by default; with --keep-invalid it must come through untouched by
  // either repair.
  const std::string list =
      "John (at) example.org\n"
      "john at example dot org\n"
      "mary@gmial.com\n"
      "fred@example,com\n"
      "Kate at Home <kate@example.org>\n"
      "j\xC3\xBCrgen@b\xC3\xBC"
      "cher.de\n";
  WriteBytes(dir_ / "list.txt", list);
  const std::string log = Path("run.log");
  ProgramResult r = Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--deobfuscate",
                         "--fix-typos", "--keep-invalid", "--log", log, "--save"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"),
            "John@example.org\n"
            "john@example.org\n"
            "mary@gmail.com\n"
            "fred@example.com\n"
            "Kate at Home <kate@example.org>\n"
            "j\xC3\xBCrgen@b\xC3\xBC"
            "cher.de\n");
  // The entry gives the line number in the source and only the domain before and after, not the
  // whole address.
  EXPECT_TRUE(Contains(ReadBytes(log), "TYP: Line#3: gmial.com -> gmail.com")) << ReadBytes(log);
  // The shipped mail domains list was placed beside the other lists.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "Quillfen" / "Postlark" / "maildomains.txt"));
  const ProgramResult shown = Run({"settings", "show"});
  for (const char* expected : {"Deobfuscate = 1 (integer)", "FixDomainTypos = 1 (integer)",
                               "TypoMailCheck = 0 (integer)"}) {
    EXPECT_TRUE(Contains(shown.out, expected)) << expected << "\n" << shown.out;
  }

  // Off by default: the list keeps its written-out forms and its typo.
  r = Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--keep-invalid", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Contains(ReadBytes(dir_ / "out.txt"), "mary@gmial.com\n"));
  EXPECT_FALSE(Contains(ReadBytes(dir_ / "out.txt"), "fred@example.com"));
}

TEST_F(CorrectCommandTest, MailDomainCheckNeedsFixTyposAndAValidServer) {
  WriteBytes(dir_ / "list.txt", "a@gmial.com\n");
  const ProgramResult alone =
      Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--check-mail-domains"});
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_TRUE(Contains(alone.err, "--check-mail-domains needs --fix-typos")) << alone.err;
  // Without brackets, ::1:5354 can be read as an IPv6 address by itself or as ::1 with a port; the
  // option is expected to refuse it.
  const ProgramResult bad = Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--fix-typos",
                                 "--check-mail-domains", "--dns-server", "::1:5354"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(Contains(bad.err, "invalid DNS server address")) << bad.err;
  // Both refused runs name out.txt, so one check covers them. It has to come before the next run,
  // which creates that file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  // A --dns-* option without the check changes nothing and says so.
  const ProgramResult warned = Run({"correct", Path("list.txt"), "-o", Path("out.txt"),
                                    "--fix-typos", "--dns-tries", "3", "--quiet"});
  EXPECT_EQ(warned.exit_code, 0) << warned.err;
  // The warning goes to stderr and appears in spite of --quiet, while the typo is still repaired.
  EXPECT_TRUE(Contains(warned.err, "--dns-tries has no effect without --check-mail-domains"))
      << warned.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@gmail.com\n");
}

TEST_F(CorrectCommandTest, MissingZonesListEndsAbortedWithoutOutput) {
  WriteBytes(dir_ / "list.txt", "a@example.org\n");
  // The first run puts the shipped lists into the data folder.
  ASSERT_EQ(Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--quiet"}).exit_code, 0);
  // Removed so that the check after the next run tells about that run and not about this output.
  std::filesystem::remove(dir_ / "out.txt");
  std::filesystem::remove(dir_ / "data" / "Quillfen" / "Postlark" / "Zones.txt");
  // The list is present but names no zones. A missing file would be a weaker setup, since a run
  // can put the shipped lists in place when they are absent, as the first one did.
  WriteBytes(dir_ / "data" / "Quillfen" / "Postlark" / "Zones.txt", "# nothing\n");
  const ProgramResult r = Run({"correct", Path("list.txt"), "-o", Path("out.txt")});
  EXPECT_EQ(r.exit_code, 1);
  // The text is looked for in both streams together, so the test does not fix which of them
  // carries it.
  EXPECT_TRUE(Contains(r.out + r.err, "Unable to load first-level domains list (ZONES.TXT)"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  // Without the check the same list goes through.
  EXPECT_EQ(Run({"correct", Path("list.txt"), "-o", Path("out.txt"), "--no-check-tld"}).exit_code,
            0);
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\n");
}

TEST_F(CorrectCommandTest, RunDispatchesOpTypeSixFromTheSettings) {
  WriteBytes(dir_ / "list.txt", Data("correct_damaged.txt"));
  // These settings spell out the defaults of the correct command, so the result must equal the
  // expected file of the first test. The destination comes from AnotherDest and Destination
  // instead of -o.
  const ProgramResult r = Run({"run",
                               "--set",
                               "OpType=6",
                               "--set",
                               "Source=" + Path("list.txt"),
                               "--set",
                               "AnotherDest=1",
                               "--set",
                               "Destination=" + Path("out.txt"),
                               "--set",
                               "RemoveSubject=1",
                               "--set",
                               "AddMailbox=1",
                               "--set",
                               "Mailbox=info",
                               "--set",
                               "KnownDomains=1",
                               "--set",
                               "FirstLevel=1",
                               "--set",
                               "DelInvalid=1"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), Data("correct_damaged_expected.txt"));
  EXPECT_TRUE(Contains(r.out, "18 line(s) was corrected (81.82%)")) << r.out;

  // The action's own defaults when nothing is set: no mailbox, no known
  // domains, no first-level check, invalid lines kept as read.
  const ProgramResult bare =
      Run({"run", "--set", "OpType=6", "--set", "Source=" + Path("list.txt"), "--set",
           "AnotherDest=1", "--set", "Destination=" + Path("bare.txt")});
  EXPECT_EQ(bare.exit_code, 0) << bare.out << bare.err;
  const std::string out = ReadBytes(dir_ / "bare.txt");
  EXPECT_TRUE(Contains(out, "\r\nexample.com\r\n")) << out;
  EXPECT_TRUE(Contains(out, "\r\nzoe@yahoo.co\r\n")) << out;
  EXPECT_TRUE(Contains(out, "\r\nnot an address at all\r\n")) << out;
  EXPECT_TRUE(Contains(bare.out, "saved as is")) << bare.out;
}

}  // namespace
}  // namespace plk
