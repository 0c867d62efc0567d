/*
 * Keeps one process-wide choice between local and online help and makes topic addresses from it.
 * ChooseHelpIn fills the choice, and HelpTopicAddress and HelpIsOnline read it under the same
 * mutex.
 */
#include "desktop/help_locator.h"

#include <mutex>
#include <system_error>

#include "app/data_files.h"
#include "app/message_format.h"
#include "app/text.h"

namespace plk {
namespace {

// Once `chosen` is true, either `folder` or, with `online` set, `address` holds the source.
struct HelpChoice {
  bool chosen = false;
  bool online = false;
  std::filesystem::path folder;  // local help
  std::u16string address;        // online help
};

std::mutex& ChoiceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold ChoiceMutex for as long as they use the reference.
HelpChoice& Choice() {
  static HelpChoice choice;
  return choice;
}

}  // namespace

void ChooseHelp(int language, std::u16string_view code) {
  ChooseHelpIn(language, code, ProgramAndDataFolders());
}

void ChooseHelpIn(int language, std::u16string_view code,
                  const std::vector<std::filesystem::path>& folders) {
  // Built in a local object, so the mutex is not held during the folder lookups and readers see
  // either the old choice or the complete new one.
  HelpChoice choice;
  choice.chosen = true;
  const std::string relative = "help/" + std::to_string(language);
  for (const auto& folder : folders) {
    std::error_code ec;
    const std::filesystem::path candidate = folder / relative;
    // A folder whose state cannot be found out counts as missing: the
    // program then offers the online help.
    if (std::filesystem::is_directory(candidate, ec)) {
      choice.folder = candidate;
      break;
    }
  }
  if (choice.folder.empty()) {
    choice.online = true;
    choice.address = FormatMessage(kOnlineHelpFormat, code);
  }
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  Choice() = std::move(choice);
}

std::u16string HelpTopicAddress(std::u16string_view topic) {
  if (topic.empty()) return std::u16string();
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  const HelpChoice& choice = Choice();
  if (!choice.chosen) return std::u16string();
  if (choice.online) {
    return ToLower(FormatMessage(u"%s?%s", choice.address, topic));
  }
  return FileUrl(choice.folder / PathFromUtf16(ToLower(topic)));
}

bool HelpIsOnline() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return Choice().chosen && Choice().online;
}

std::u16string FileUrl(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Works on bytes, not characters: a space becomes %20 and a two-byte UTF-8 letter becomes two
  // escapes, such as %C3%A9. The leading '/' of the absolute path supplies the third slash after
  // "file:".
  for (unsigned char c : path.native()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0x0F]);
    }
  }
  return Utf8ToUtf16(url);
}

}  // namespace plk
