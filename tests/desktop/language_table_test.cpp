/*
 * Checks how language add-ons are found, read and put to use. LanguageTable::Build scans folders
 * and keeps one record per language beside the built-in English; InstallLanguage then reads the
 * chosen file again and hands its texts to process-wide stores, which LoadText and
 * LocalizedWidgetText answer from. SetUpInterfaceLanguage joins these steps with the choice of
 * help. Because the stores outlive a test, the fixture empties them after each one.
 */
#include "desktop/language_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop/interface_language.h"
#include "desktop/localization.h"
#include "app/string_table.h"
#include "app/text.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::filesystem::path kGermanAddOn = std::filesystem::path(PLK_TEST_DATA_DIR) / "plkDEU.lng";

// The shipped German add-on's text with one line replaced (or appended).
std::string GermanWith(std::string_view from, std::string_view to) {
  std::string text = ReadBytes(kGermanAddOn);
  const std::size_t at = text.find(from);
  // Only the first match is replaced. A missing match goes unreported, so a caller whose search
  // text no longer matches the shipped file tests an appended line instead.
  if (at == std::string::npos) return text + std::string(to) + "\n";
  text.replace(at, from.size(), to);
  return text;
}

class LanguageTest : public ::testing::Test {
 protected:
  // Start-up installs process-wide texts; every test leaves English behind.
  void TearDown() override {
    StringTable::Instance().ClearOverlay();
    SetLocalizedWidgetTexts({});
  }
  TempDir dir_;
};

TEST_F(LanguageTest, WithoutAddOnsOnlyTheBuiltInEnglish) {
  LanguageTable table;
  table.Build({dir_.path(), dir_ / "missing"});
  ASSERT_EQ(table.languages().size(), 1u);
  const LanguageRecord* english = table.Find(kEnglishLanguage);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->name, u"English");
  EXPECT_EQ(english->code, u"ENG");
  // An empty path marks the built-in language, which has no add-on file behind it.
  EXPECT_TRUE(english->file.empty());
  EXPECT_EQ(table.Find(1031), nullptr);
}

TEST_F(LanguageTest, FindsTheGermanAddOn) {
  std::filesystem::copy_file(kGermanAddOn, dir_ / "plkDEU.lng");
  LanguageTable table;
  table.Build({dir_.path()});
  const LanguageRecord* german = table.Find(1031);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->name, u"Deutsch");
  // The code comes from the file name, plkDEU.lng, not from a line in the file; the test with
  // plkGSW.lng gets another code for the same language number.
  EXPECT_EQ(german->code, u"DEU");
  EXPECT_EQ(german->file, dir_ / "plkDEU.lng");
  const auto list = table.DisplayList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], std::make_pair(1031, std::u16string(u"Deutsch")));
  EXPECT_EQ(list[1], std::make_pair(1033, std::u16string(u"English")));
}

TEST_F(LanguageTest, AnAddOnOfAnotherVersionIsIgnored) {
  // All three numbers must match those of the program, so a newer add-on is refused like an older
  // one, and 4.4 without a third number fails too.
  for (const char* version : {"4.4.425", "4.4.427", "4.5.426", "5.4.426", "4.4"}) {
    SCOPED_TRACE(version);
    WriteBytes(dir_ / "plkDEU.lng",
               GermanWith("version = 4.4.426", std::string("version = ") + version));
    LanguageTable table;
    table.Build({dir_.path()});
    EXPECT_EQ(table.Find(1031), nullptr);
    EXPECT_EQ(table.languages().size(), 1u);
  }
}

TEST_F(LanguageTest, TheFirstAddOnFoundForALanguageWins) {
  // Within one folder by file name, across folders in the folders' order.
  std::filesystem::create_directory(dir_ / "a");
  std::filesystem::create_directory(dir_ / "b");
  std::filesystem::copy_file(kGermanAddOn, dir_ / "b" / "plkDEU.lng");
  // Both files declare language 1031, so only one may stay: plkDEU.lng sorts before plkGER.lng.
  WriteBytes(dir_ / "b" / "plkGER.lng", GermanWith("= Deutsch", "= Deutsch (GER)"));
  LanguageTable table;
  table.Build({dir_ / "b"});
  ASSERT_NE(table.Find(1031), nullptr);
  EXPECT_EQ(table.Find(1031)->code, u"DEU");

  WriteBytes(dir_ / "a" / "plkGSW.lng", GermanWith("= Deutsch", "= Deutsch (GSW)"));
  // Building again starts afresh; had the first result stayed, DEU would still hold 1031. Folder
  // order outranks the file name here, since plkGSW.lng would sort after plkDEU.lng.
  table.Build({dir_ / "a", dir_ / "b"});
  ASSERT_NE(table.Find(1031), nullptr);
  EXPECT_EQ(table.Find(1031)->code, u"GSW");
  EXPECT_EQ(table.Find(1031)->name, u"Deutsch (GSW)");
  EXPECT_EQ(table.languages().size(), 2u);
}

TEST_F(LanguageTest, TheBuiltInEnglishAlwaysStays) {
  // An add-on that claims 1033, the number of the built-in English, is dropped instead of
  // replacing it.
  WriteBytes(dir_ / "plkENU.lng", GermanWith("language = 1031", "language = 1033"));
  LanguageTable table;
  table.Build({dir_.path()});
  ASSERT_EQ(table.languages().size(), 1u);
  EXPECT_TRUE(table.Find(kEnglishLanguage)->file.empty());
  EXPECT_EQ(table.Find(kEnglishLanguage)->name, u"English");
}

TEST_F(LanguageTest, AddOnFileNames) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // A name is plk in lower case, three ASCII letters in either case, and .lng, which may also be
  // upper case. The last entry has exactly three bytes in the middle, C3 A4 and E, so it fails on
  // the kind of byte and not on length. Its literal is split because E is a hex digit and would be
  // read into the escape before it.
  const Case cases[] = {
      {"plkDEU.lng", true},
      {"plkfra.lng", true},
      {"plkDEU.LNG", true},
      {"plkDE.lng", false},
      {"plkDEUT.lng", false},
      {"xyzDEU.lng", false},
      {"plkDEU.txt", false},
      {"plkD-U.lng", false},
      {"plk?EU.lng", false},
      {"plkDEU.lng~", false},
      {"PLKDEU.lng", false},
      {"plk\xC3\xA4"
       "E.lng",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLanguageAddOnName(c.name), c.accepted) << c.name;
  }
  // Only files: a folder with an add-on's name is no add-on.
  std::filesystem::create_directory(dir_ / "plkFRA.lng");
  LanguageTable table;
  table.Build({dir_.path()});
  EXPECT_EQ(table.languages().size(), 1u);
}

TEST_F(LanguageTest, ParsesTheFormat) {
  // The parser has to accept a byte order mark, CRLF and LF endings mixed, and a last line without
  // an end. Blanks around a value are trimmed, so string 300 needs \s to keep its own. Only the
  // first = separates, which leaves the one in string 301 in the text, and the second entry for
  // 125 replaces the first. Doubled backslashes are C++ spelling: the file holds \s.
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "   \r\n"
      "  version=4.4.426  \r\n"
      "language   =  1031\n"
      "\t# indented comment\n"
      "string 170 = %i Zeile(n) verarbeitet\\r\\n\n"
      "string 300 = \\sleading and trailing blank\\s\n"
      "string 301 = a \\\\ backslash, a \\t tab = and an equals sign\n"
      "string 302 =\n"
      "string 125 = first\n"
      "string 125 = second\n"
      "widget 110 515 = Zur\xC3\xBC"
      "ck zur ersten Seite\n"
      "widget 104 0 = Titel";
  LanguageAddOn add_on;
  std::string error;
  ASSERT_TRUE(ParseLanguageAddOn(text, add_on, &error)) << error;
  EXPECT_EQ(add_on.version, (ProgramVersion{4, 4, 426}));
  EXPECT_EQ(add_on.language, 1031);
  EXPECT_EQ(add_on.strings.at(170), u"%i Zeile(n) verarbeitet\r\n");
  EXPECT_EQ(add_on.strings.at(300), u" leading and trailing blank ");
  EXPECT_EQ(add_on.strings.at(301), u"a \\ backslash, a \t tab = and an equals sign");
  EXPECT_EQ(add_on.strings.at(302), u"");
  EXPECT_EQ(add_on.strings.at(125), u"second");
  EXPECT_EQ(add_on.widget_texts.at({110, 515}), u"Zur\u00FCck zur ersten Seite");
  EXPECT_EQ(add_on.widget_texts.at({104, 0}), u"Titel");
}

TEST_F(LanguageTest, RejectsMalformedAddOns) {
  // A valid header leaves the line after it as the single fault, and that one line is enough to
  // refuse the whole file.
  const std::string header = "version = 4.4.426\nlanguage = 1031\n";
  struct Case {
    const char* why;
    std::string text;
  };
  // 0 and 65536 lie just outside the range of language numbers. The byte cases break UTF-8 in
  // different ways: C3 28 lacks a continuation byte, C0 AF spells / in two bytes instead of one,
  // ED A0 80 encodes the surrogate D800, and E2 82 stops before its third byte.
  const Case cases[] = {
      {"no version", "language = 1031\nstring 1 = a\n"},
      {"no language", "version = 4.4.426\n"},
      {"language 0", "version = 4.4.426\nlanguage = 0\n"},
      {"language too large", "version = 4.4.426\nlanguage = 65536\n"},
      {"negative number", header + "string -1 = a\n"},
      {"number with junk", header + "string 12a = a\n"},
      {"string number too large", header + "string 99999999999 = a\n"},
      {"line without '='", header + "string 125 Fertig\n"},
      {"unknown entry", header + "text 125 = Fertig\n"},
      {"widget without control", header + "widget 104 = x\n"},
      {"string with two numbers", header + "string 1 2 = x\n"},
      {"unknown escape", header + "string 125 = a\\qb\n"},
      {"backslash at the end", header + "string 125 = a\\\n"},
      {"version with letters", "version = 4.4.x\nlanguage = 1031\n"},
      {"invalid UTF-8", header + "string 125 = \xC3\x28\n"},
      {"overlong UTF-8", header + "string 125 = \xC0\xAF\n"},
      {"UTF-8 surrogate", header + "string 125 = \xED\xA0\x80\n"},
      {"truncated UTF-8", header + "string 125 = \xE2\x82"},
  };
  for (const Case& c : cases) {
    LanguageAddOn add_on;
    std::string error;
    EXPECT_FALSE(ParseLanguageAddOn(c.text, add_on, &error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
  // Too large a file is refused before it is read.
  const std::string big = header + "# " + std::string(kMaxAddOnBytes, 'x') + "\n";
  WriteBytes(dir_ / "plkBIG.lng", big);
  LanguageAddOn add_on;
  EXPECT_FALSE(LoadLanguageAddOn(dir_ / "plkBIG.lng", add_on));
  EXPECT_FALSE(LoadLanguageAddOn(dir_ / "missing.lng", add_on));
}

TEST_F(LanguageTest, TranslationsMustFitTheBuiltInTexts) {
  struct Case {
    int id;
    std::u16string_view translated;
    std::u16string_view built_in;
    bool fits;
  };
  // Placeholders must agree with the built-in text in order and kind, since the arguments are
  // those of the built-in text: where it has %s, %i, %i, a translation starting with %i would read
  // a string as a number. %n and %*d are refused where no argument is passed, and %) because a
  // literal percent sign is written %%. Text 223 must keep its comma. Text 176 may use # for | and
  // have fewer parts, but may not drop the separators altogether.
  const Case cases[] = {
      {125, u"Fertig!", u"Complete!", true},
      {240, u"Gesamtzeit %.2f s", u"Total time %.2f second(s)", true},
      {240, u"Gesamtzeit %s", u"Total time %.2f second(s)", false},
      {240, u"Gesamtzeit", u"Total time %.2f second(s)", false},
      {167, u"%I64u Zeilen", u"%Ii lines are saved successfully", true},
      {184, u"%s: %i Zeilen, %i Bytes", u"File '%s' closed.\r\n%i bytes in %i lines saved.", true},
      {184, u"%i Bytes: %s, %i", u"File '%s' closed.\r\n%i bytes in %i lines saved.", false},
      {128, u"%i korrigiert (%.2f%%)", u"%i line(s) was corrected (%.2f%%)", true},
      {128, u"%i korrigiert (%.2f%)", u"%i line(s) was corrected (%.2f%%)", false},
      {125, u"Fertig %n", u"Complete!", false},
      {125, u"Fertig %*d", u"Complete!", false},
      {223, u"Datei kleiner als, KB", u"output file should be less than, KB", true},
      {223, u"Datei kleiner als KB", u"output file should be less than, KB", false},
      {176, u"Protokoll#*.log##", u"Log file|*.log|Text document|*.txt|All documents|*.*||", true},
      {176, u"Protokoll", u"Log file|*.log|Text document|*.txt|All documents|*.*||", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsBuiltInText(c.id, c.translated, c.built_in), c.fits) << Utf16ToUtf8(c.translated);
  }
}

TEST_F(LanguageTest, InstallingTheAddOnReplacesTextsThatFit) {
  // The altered line asks for %s where a number is passed, so this one text must be skipped while
  // the rest of the add-on is installed.
  WriteBytes(dir_ / "plkDEU.lng",
             GermanWith("string 240 = Gesamtzeit %.2f Sekunde(n)", "string 240 = Gesamtzeit %s"));
  LanguageTable table;
  table.Build({dir_.path()});
  ASSERT_NE(table.Find(1031), nullptr);
  ASSERT_TRUE(InstallLanguage(1031, *table.Find(1031)));
  EXPECT_EQ(LoadText(125), u"Fertig!");
  EXPECT_EQ(LoadText(164), u"Deutsch");
  // A translation whose placeholders do not fit keeps the English text.
  EXPECT_EQ(LoadText(240), u"Total time %.2f second(s)");
  // Texts the add-on lacks stay English.
  EXPECT_EQ(LoadText(124), u"Cleanup...");
  EXPECT_EQ(LocalizedWidgetText(104, 519), std::u16string(u"Schlie\u00DFen"));
  EXPECT_EQ(LocalizedWidgetText(104, 0), std::u16string(u"Die Mailingliste wird verarbeitet..."));
  // A missing translation gives nullopt and not an empty text, so a caller can tell the two apart.
  EXPECT_EQ(LocalizedWidgetText(104, 568), std::nullopt);
}

TEST_F(LanguageTest, AnAddOnThatChangedSinceTheTableWasBuiltIsNotInstalled) {
  std::filesystem::copy_file(kGermanAddOn, dir_ / "plkDEU.lng");
  LanguageTable table;
  table.Build({dir_.path()});
  ASSERT_NE(table.Find(1031), nullptr);
  // The table still holds the record made from the good file, so a refusal here shows that
  // InstallLanguage checks the file anew and not just the record.
  WriteBytes(dir_ / "plkDEU.lng", GermanWith("version = 4.4.426", "version = 4.4.1"));
  EXPECT_FALSE(InstallLanguage(1031, *table.Find(1031)));
  std::filesystem::remove(dir_ / "plkDEU.lng");
  EXPECT_FALSE(InstallLanguage(1031, *table.Find(1031)));
  // English has no file to install, so this is false as well; the checks below show that the
  // failed calls left no text behind.
  EXPECT_FALSE(InstallLanguage(kEnglishLanguage, *table.Find(kEnglishLanguage)));
  EXPECT_EQ(LoadText(125), u"Complete!");
  EXPECT_EQ(LocalizedWidgetText(104, 519), std::nullopt);
}

TEST_F(LanguageTest, StartUpRunsTheStoredLanguageOrEnglish) {
  std::filesystem::create_directory(dir_ / "addons");
  // This empty folder serves twice, as an add-on folder without add-ons and as a help folder
  // without help.
  std::filesystem::create_directory(dir_ / "nohelp");
  std::filesystem::copy_file(kGermanAddOn, dir_ / "addons" / "plkDEU.lng");
  LanguageTable german;
  german.Build({dir_ / "addons"});
  LanguageTable english_only;
  english_only.Build({dir_ / "nohelp"});

  // German stored and present: German texts, and without a German help
  // folder the online help with the add-on's code.
  EXPECT_EQ(SetUpInterfaceLanguage(1031, german, {dir_ / "nohelp"}), 1031);
  EXPECT_EQ(LoadText(125), u"Fertig!");
  EXPECT_TRUE(HelpIsOnline());
  EXPECT_EQ(HelpTopicAddress(u"Wz09.htm"),
            u"https://www.quillfen.example/documentation/help/plk/deu/index.html?wz09.htm");
  // Called by hand to remove the German texts, so that the English checks below do not meet
  // leftovers; GoogleTest calls it once more at the end.
  TearDown();

  // German stored, add-on gone: English texts and English help.
  EXPECT_EQ(SetUpInterfaceLanguage(1031, english_only, {dir_ / "nohelp"}), kEnglishLanguage);
  EXPECT_EQ(LoadText(125), u"Complete!");
  EXPECT_EQ(HelpTopicAddress(u"Intro.htm"),
            u"https://www.quillfen.example/documentation/help/plk/eng/index.html?intro.htm");

  // English stored: nothing installed, even with add-ons present.
  EXPECT_EQ(SetUpInterfaceLanguage(kEnglishLanguage, german, {dir_ / "nohelp"}), kEnglishLanguage);
  EXPECT_EQ(LoadText(125), u"Complete!");
}

}  // namespace
}  // namespace plk
