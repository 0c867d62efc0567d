/*
 * Reads language add-ons, which are UTF-8 text files of "key = value" lines, and puts the texts of
 * one into use. LanguageTable::Build scans folders for files with fitting names, parses each and
 * keeps just its code, display name and path. InstallLanguage later reads the chosen file again,
 * checks it anew and hands its texts to the string table and the widget texts. Parsing is all or
 * nothing, whereas a single string that does not fit its built-in text is left out on its own.
 */
#include "desktop/language_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "app/data_files.h"
#include "app/string_table.h"
#include "app/text.h"
#include "desktop/localization.h"

namespace plk {
namespace {

// Upper limit for string, dialog and control numbers, language ids and the parts of a version.
constexpr int kMaxNumber = 65535;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    char32_t code;
    // The lead bytes C0 and C1 could only begin overlong forms, and F5 and above only codes beyond
    // U+10FFFF, so they fall through to the refusal.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    // The text ends inside a character; checked before the continuation bytes are read.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, which is overlong, ED
    // A0 80 to the surrogate D800, and F4 90 80 80 to 110000, which is too high.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// At most five characters keep the value within an int. The whole text must be the number, so
// "12a" fails; from_chars accepts a minus sign, which is why the lower bound is tested. `value`
// may have changed even when the result is false, as with "70000".
bool ParseNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 5) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= kMaxNumber;
}

// Splits "a b c" at blanks.
std::vector<std::string_view> Words(std::string_view text) {
  // The words are views into `text` and live only as long as it does.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool Unescape(std::string_view value, std::u16string& out) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      bytes.push_back(value[i]);
      continue;
    }
    if (++i == value.size()) return false;
    switch (value[i]) {
      case 'n':
        bytes.push_back('\n');
        break;
      case 'r':
        bytes.push_back('\r');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 's':
        bytes.push_back(' ');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      default:
        return false;
    }
  }
  out = Utf8ToUtf16(bytes);
  return true;
}

bool ParseVersion(std::string_view text, ProgramVersion& version) {
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseNumber(text.substr(0, first), version.major) &&
         ParseNumber(text.substr(first + 1, second - first - 1), version.minor) &&
         ParseNumber(text.substr(second + 1), version.build);
}

bool Fail(std::string* error, std::size_t line, std::string_view reason) {
  if (error != nullptr) {
    *error = line == 0 ? std::string(reason)
                       : "line " + std::to_string(line) + ": " + std::string(reason);
  }
  return false;
}

// The printf conversions of a text as a string of argument kinds: 'i' an
// integer (also for a '*' width or precision), 's' a string, 'f' a floating
// number, 'p' a pointer, '?' anything the program never formats.
std::u16string ConversionKinds(std::u16string_view text) {
  // "%-*d of %s" gives "iis": one integer for the width, one for the number, then the string. A
  // literal percent sign must be doubled, since in "100% of" the blank counts as a flag and the
  // 'o' as an integer conversion.
  std::u16string kinds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (++i == text.size()) {
      kinds.push_back(u'?');
      break;
    }
    if (text[i] == u'%') continue;
    while (i < text.size() &&
           std::u16string_view(u"-+ #0").find(text[i]) != std::u16string_view::npos) {
      ++i;
    }
    // Used for the width and again for the precision. A '*' takes an argument of its own and so
    // adds a kind; plain digits do not.
    auto skip_count = [&] {
      if (i < text.size() && text[i] == u'*') {
        kinds.push_back(u'i');
        ++i;
        return;
      }
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    };
    skip_count();
    if (i < text.size() && text[i] == u'.') {
      ++i;
      skip_count();
    }
    // Size prefixes: the Windows I, I32, I64 and the C ones.
    for (std::u16string_view prefix :
         {u"I64", u"I32", u"I", u"hh", u"h", u"ll", u"l", u"L", u"z", u"j", u"t"}) {
      // The first match wins, so longer prefixes stand before their own beginnings: with "I" ahead
      // of "I64", "%I64d" would stop at the '6' and count as unknown.
      if (text.substr(i).starts_with(prefix)) {
        i += prefix.size();
        break;
      }
    }
    if (i == text.size()) {
      kinds.push_back(u'?');
      break;
    }
    switch (text[i]) {
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X':
      case u'c':
        kinds.push_back(u'i');
        break;
      case u's':
      case u'S':
        kinds.push_back(u's');
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        kinds.push_back(u'f');
        break;
      case u'p':
        kinds.push_back(u'p');
        break;
      default:
        kinds.push_back(u'?');
        break;
    }
  }
  return kinds;
}

}  // namespace

ProgramVersion CurrentProgramVersion() {
  return ProgramVersion{PLK_VERSION_MAJOR, PLK_VERSION_MINOR, PLK_VERSION_BUILD};
}

bool ParseLanguageAddOn(std::string_view text, LanguageAddOn& add_on, std::string* error) {
  if (text.size() > kMaxAddOnBytes) return Fail(error, 0, "file too large");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!IsValidUtf8(text)) return Fail(error, 0, "not UTF-8 text");

  // Filled in place of `add_on`, which therefore stays unchanged when any line is refused.
  LanguageAddOn result;
  bool have_version = false;
  bool have_language = false;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; `end` is then npos and the rest of the text is used up.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Trim does not count '\r' as a blank, so the end of a Windows line is removed before it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    // The first '=' divides the line, so a value may contain more of them. "string 12 = a=b" has
    // the key words "string" and "12" and the value "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail(error, line_number, "no '='");
    const std::vector<std::string_view> key = Words(line.substr(0, equals));
    const std::string_view raw_value = Trim(line.substr(equals + 1));
    if (key.empty()) return Fail(error, line_number, "no key");

    if (key[0] == "version" && key.size() == 1) {
      if (!ParseVersion(raw_value, result.version)) {
        return Fail(error, line_number, "version must be major.minor.build");
      }
      have_version = true;
    } else if (key[0] == "language" && key.size() == 1) {
      if (!ParseNumber(raw_value, result.language) || result.language == 0) {
        return Fail(error, line_number, "language must be a LANGID (1 to 65535)");
      }
      have_language = true;
    } else if (key[0] == "string" && key.size() == 2) {
      int id;
      std::u16string value;
      if (!ParseNumber(key[1], id)) return Fail(error, line_number, "bad string number");
      if (!Unescape(raw_value, value)) return Fail(error, line_number, "bad escape");
      // When a number occurs twice, the later line replaces the earlier one; the same holds for
      // widget texts.
      result.strings[id] = std::move(value);
    } else if (key[0] == "widget" && key.size() == 3) {
      int dialog, control;
      std::u16string value;
      if (!ParseNumber(key[1], dialog) || !ParseNumber(key[2], control)) {
        return Fail(error, line_number, "bad dialog or control number");
      }
      if (!Unescape(raw_value, value)) return Fail(error, line_number, "bad escape");
      result.widget_texts[{dialog, control}] = std::move(value);
    } else {
      return Fail(error, line_number, "unknown entry");
    }
  }
  if (!have_version) return Fail(error, 0, "no version");
  if (!have_language) return Fail(error, 0, "no language");
  add_on = std::move(result);
  return true;
}

bool LoadLanguageAddOn(const std::filesystem::path& file, LanguageAddOn& add_on,
                       std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Fail(error, 0, "not a file");
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return Fail(error, 0, "cannot read the file");
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxAddOnBytes) return Fail(error, 0, "file too large");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(error, 0, "cannot open the file");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may have become shorter since its size was taken; only the bytes that were read are
  // parsed.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return Fail(error, 0, "cannot read the file");
  return ParseLanguageAddOn(bytes, add_on, error);
}

// Accepts the program name, three letters or digits and the extension: for "plk", "plkDEU.lng" and
// "plkDEU.LNG" fit, but "PLKDEU.lng" does not. The length test comes first, so the pieces cut out
// below have their full size.
bool IsLanguageAddOnName(std::string_view file_name, std::string_view program_name) {
  constexpr std::string_view kExtension = ".lng";
  if (file_name.size() != program_name.size() + 3 + kExtension.size()) return false;
  if (!file_name.starts_with(program_name)) return false;
  const std::string_view code = file_name.substr(program_name.size(), 3);
  // The code goes into the online help address: letters and digits only.
  for (char c : code) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  const std::string_view extension = file_name.substr(file_name.size() - kExtension.size());
  return EqualsNoCase(Utf8ToUtf16(extension), Utf8ToUtf16(kExtension));
}

// Arguments are matched to conversions by position, so the kinds must agree in number and order:
// "%s: %d" cannot stand in for "%d: %s", as the integer would be taken for a string.
bool FitsBuiltInText(int id, std::u16string_view translated, std::u16string_view built_in) {
  if (ConversionKinds(translated) != ConversionKinds(built_in)) return false;
  switch (id) {
    case 223:  // split criteria: the text before the comma is the label
    case 224:
      return translated.find(u',') != std::u16string_view::npos;
    case 176:  // file filters: names and patterns between bars
    case 178:
      return translated.find_first_of(u"|#") != std::u16string_view::npos;
    default:
      return true;
  }
}

// English is present from the start, so Find(kEnglishLanguage) succeeds even before Build.
LanguageTable::LanguageTable() {
  languages_[kEnglishLanguage] = LanguageRecord{u"English", {}, u"ENG"};
}

void LanguageTable::Build(const std::vector<std::filesystem::path>& folders,
                          const ProgramVersion& version, std::string_view program_name) {
  languages_.clear();
  // Entered before the scan, so an add-on that claims the English id is passed over as a
  // duplicate.
  languages_[kEnglishLanguage] = LanguageRecord{u"English", {}, u"ENG"};
  for (const std::filesystem::path& folder : folders) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened yields no files. An error during the scan ends it, and the
    // names gathered so far are still used.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (IsLanguageAddOnName(it->path().filename().string(), program_name)) {
        files.push_back(it->path());
      }
    }
    // Directory order is arbitrary on Linux; the file names make the choice
    // between two add-ons of one language predictable.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      LanguageAddOn add_on;
      // A broken add-on, or one made for another program version, is skipped without a message.
      if (!LoadLanguageAddOn(file, add_on) || !(add_on.version == version)) continue;
      // The first add-on of a language wins: earlier folders go before later ones, and within a
      // folder the sorted names decide.
      if (languages_.count(add_on.language) != 0) continue;
      const std::u16string stem = PathToUtf16(file.stem());
      LanguageRecord record;
      // IsLanguageAddOnName has made sure that three letters or digits stand before the extension,
      // so "plkDEU" gives "DEU" and the subtraction cannot go below zero.
      record.code = stem.substr(stem.size() - 3);
      auto name = add_on.strings.find(kLanguageNameText);
      record.name =
          (name != add_on.strings.end() && !name->second.empty()) ? name->second : record.code;
      record.file = file;
      languages_.emplace(add_on.language, std::move(record));
    }
  }
}

// The pointer leads into the table and is no longer valid once Build runs again.
const LanguageRecord* LanguageTable::Find(int language) const {
  auto it = languages_.find(language);
  return it == languages_.end() ? nullptr : &it->second;
}

std::vector<std::pair<int, std::u16string>> LanguageTable::DisplayList() const {
  std::vector<std::pair<int, std::u16string>> list;
  for (const auto& [language, record] : languages_) list.emplace_back(language, record.name);
  return list;
}

// The file may have been replaced since Build read it, so its version and language are tested
// again. Every refusal comes before the shared texts are touched, and false means that the texts
// in use have not changed. A record without a file, such as the built-in English one, is refused
// at once.
bool InstallLanguage(int language, const LanguageRecord& record, const ProgramVersion& version) {
  if (record.file.empty()) return false;
  LanguageAddOn add_on;
  if (!LoadLanguageAddOn(record.file, add_on)) return false;
  if (!(add_on.version == version) || add_on.language != language) return false;
  std::map<int, std::u16string> overlay;
  // Texts that do not fit are dropped one by one, so a single bad translation does not cost the
  // whole language.
  for (auto& [id, text] : add_on.strings) {
    if (FitsBuiltInText(id, text, StringTable::BuiltIn(id))) overlay.emplace(id, std::move(text));
  }
  StringTable::Instance().SetOverlay(std::move(overlay));
  SetLocalizedWidgetTexts(std::move(add_on.widget_texts));
  return true;
}

}  // namespace plk
