// Interface languages: the built-in English and the language add-ons found
// beside the program, and the installation of the chosen add-on's texts.
//
// A language add-on is a UTF-8 text file named "plk" + three characters +
// ".lng" (plkDEU.lng); the three characters are its language code, used in
// the online help address. It is data only. Format, one entry per line:
//
//   # Postlark language add-on: German        <- comment ('#' first)
//   version = 4.4.426                         <- required: program version
//   language = 1031                           <- required: LANGID, 1..65535
//   string 164 = Deutsch                      <- string-table text by number
//   widget 104 519 = Schliessen              <- widget text: dialog, control
//
// Blank lines and lines whose first non-blank character is '#' are ignored;
// lines end with LF or CR LF; a UTF-8 byte-order mark at the start is
// skipped. "key = value": blanks around the key, the '=' and the value are
// dropped; inside the value "\n", "\r", "\t", "\s" (a blank, to keep one at
// either end) and "\\" are escapes, any other backslash is an error. Control
// number 0 of a widget entry is the dialog's caption. Numbers are decimal
// (0..65535). A later entry for the same text replaces an earlier one.
// String 164 is the language's own name, shown in the language list.
//
// An add-on with any malformed line, invalid UTF-8, no version or language,
// more than kMaxAddOnBytes bytes, or another version than the program's
// (major.minor.build) is not used at all, and nothing is reported.
//
// Threads: LanguageTable is a plain value; InstallLanguage changes the
// process-wide string table and widget texts and must run at start-up before
// other threads read them.
#ifndef PLK_DESKTOP_LANGUAGE_TABLE_H_
#define PLK_DESKTOP_LANGUAGE_TABLE_H_

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plk {

inline constexpr int kEnglishLanguage = 1033;
inline constexpr int kLanguageNameText = 164;
inline constexpr std::size_t kMaxAddOnBytes = 4 << 20;

struct ProgramVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
  friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};

// The version of this program (4.4.426).
ProgramVersion CurrentProgramVersion();

struct LanguageAddOn {
  ProgramVersion version;
  int language = 0;
  std::map<int, std::u16string> strings;
  std::map<std::pair<int, int>, std::u16string> widget_texts;
};

// Parses the text of an add-on. False when it is malformed; `error` (when
// given) then tells the line and the reason.
bool ParseLanguageAddOn(std::string_view text, LanguageAddOn& add_on, std::string* error = nullptr);

// Reads and parses an add-on file; false when it cannot be read or parsed.
bool LoadLanguageAddOn(const std::filesystem::path& file, LanguageAddOn& add_on,
                       std::string* error = nullptr);

// True for `program_name` + three characters + ".lng" ("plkDEU.lng").
bool IsLanguageAddOnName(std::string_view file_name, std::string_view program_name = "plk");

// Whether a translated text may replace the built-in one: it must name the
// same printf conversions in the same order (so that the program's
// arguments fit it), and the texts the program takes apart must keep their
// separators (the split criteria their comma, the file filters their bars).
bool FitsBuiltInText(int id, std::u16string_view translated, std::u16string_view built_in);

struct LanguageRecord {
  std::u16string name;         // the language's own name
  std::filesystem::path file;  // the add-on; empty for the built-in English
  std::u16string code;         // three characters: "ENG", "DEU"
};

class LanguageTable {
 public:
  // English only.
  LanguageTable();

  // Starts again from English and adds the add-ons found in `folders`,
  // searched in order and, within a folder, in the order of their file names.
  // An add-on is taken when its version equals `version`; the first one found
  // for a language wins, and the built-in English always stays.
  void Build(const std::vector<std::filesystem::path>& folders,
             const ProgramVersion& version = CurrentProgramVersion(),
             std::string_view program_name = "plk");

  // The record of `language`, or null when the table does not have it.
  const LanguageRecord* Find(int language) const;
  const std::map<int, LanguageRecord>& languages() const { return languages_; }
  // (LANGID, name) of every language, for the welcome page's list.
  std::vector<std::pair<int, std::u16string>> DisplayList() const;

 private:
  std::map<int, LanguageRecord> languages_;
};

// Loads the add-on of `record` and installs its texts: strings that fit the
// built-in ones (FitsBuiltInText) into the string table's overlay, widget
// texts into the localisation table. False, with nothing changed, when the
// record is the built-in English or the add-on cannot be loaded, has another
// version than `version` or another language than `language`.
bool InstallLanguage(int language, const LanguageRecord& record,
                     const ProgramVersion& version = CurrentProgramVersion());

}  // namespace plk

#endif  // PLK_DESKTOP_LANGUAGE_TABLE_H_
