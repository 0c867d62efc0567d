/*
 * Supplies the file box, its layout and the checks shared by the pages that choose a file. A
 * derived page passes its ids and dialog mode to the constructor, adds its own widgets below the
 * box through pageLayout(), and moves the name in and out with ShowFileName and FileName. Next
 * follows the box's text, and a derived page that reads a list calls TypedFileExists from its
 * validatePage.
 */
#include "wizard/file_selection_page.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/message_format.h"

#include "app/string_table.h"
#include "wizard/desktop_calls.h"
#include "wizard/qt_text.h"

namespace plk {
namespace {

constexpr int kFileBox = 544;
constexpr int kListFileFilter = 178;
constexpr int kNoSuchFileText = 421;

}  // namespace

CFileSelectionPage::CFileSelectionPage(SettingsStore* store, int template_id, int title_id,
                                       int subtitle_id, std::u16string_view help_topic,
                                       CFileBox::Mode mode, QWidget* parent)
    : WizardPage(store, template_id, title_id, subtitle_id, help_topic, parent),
      mode_(mode),
      file_box_(new CFileBox(kFileBox, mode, this)),
      layout_(new QVBoxLayout(this)) {
  file_box_->SetFilter(QtFileFilter(LoadText(kListFileFilter)));
  layout_->addWidget(file_box_);
  // The buttons follow the box at every change of its text.
  connect(file_box_, &CFileBox::textChanged, this, &QWizardPage::completeChanged);
}

bool CFileSelectionPage::isComplete() const { return !file_box_->text().isEmpty(); }

void CFileSelectionPage::ShowFileName(std::u16string_view name) {
  file_box_->setText(ToQString(name));
}

std::u16string CFileSelectionPage::FileName() const { return ToU16(file_box_->text()); }

bool CFileSelectionPage::TypedFileExists() {
  // A save-mode page passes, as its file may not exist yet; so does text that came from setText().
  if (mode_ != CFileBox::Mode::kFile || !file_box_->typed()) return true;
  const QFileInfo info(file_box_->text());
  // isFile() is false for a folder as well as for a missing path, so typing a folder's name is
  // refused too.
  if (info.isFile()) return true;
  ShowMessage(this, ToQString(FormatMessage(LoadText(kNoSuchFileText), FileName())));
  // Puts the cursor back in the box so the path can be corrected at once.
  file_box_->edit()->setFocus(Qt::OtherFocusReason);
  return false;
}

}  // namespace plk
