#include "wizard/domain_list_editor.h"

#include <QUrl>

#include "engine/folders.h"
#include "wizard/desktop_calls.h"
#include "wizard/qt_text.h"

namespace plk {

bool EditDomainList(QWidget* parent, std::u16string_view file_name) {
  const std::u16string folder = ProgramDataFolder();
  if (folder.empty()) {
    // No home folder to find the lists in: say which list could not be opened.
    ShowMessage(parent, CannotOpenText(QUrl::fromLocalFile(ToQString(file_name))));
    return false;
  }
  // A copy that cannot be made still leaves the editor to open (or create)
  // the file.
  InstallDefaultDomainLists();
  return OpenUrlOrTell(parent, QUrl::fromLocalFile(ToQString(folder + std::u16string(file_name))));
}

}  // namespace plk
