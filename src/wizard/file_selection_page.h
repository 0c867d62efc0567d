// CFileSelectionPage: the common part of the five pages that choose a file
// of the job (source, destination, exclude, donor, append): one file box
// (control 544) bound to a string setting, and Next enabled only while the
// box is not empty.
//
// The user types or pastes a path into the box, or chooses one with its
// browse button, which opens the file dialog with the filter of string 178:
// the open-file dialog (existing files only) for the lists a job reads, the
// save-file dialog for the destination. A typed path of a list the job reads
// is checked when Next is pressed (TypedFileExists): a path that names no
// file keeps the page, with a message that names it. The page reads its
// file name once, at its first display, and the derived page decides when it
// is written.
//
// GUI thread only.
#ifndef PLK_WIZARD_FILE_SELECTION_PAGE_H_
#define PLK_WIZARD_FILE_SELECTION_PAGE_H_

#include <string_view>

#include "wizard/file_box.h"
#include "wizard/wizard_page.h"

class QVBoxLayout;

namespace plk {

class CFileSelectionPage : public WizardPage {
  Q_OBJECT

 public:
  // `mode` is the box's dialog (kFile or kSaveFile).
  CFileSelectionPage(SettingsStore* store, int template_id, int title_id, int subtitle_id,
                     std::u16string_view help_topic, CFileBox::Mode mode = CFileBox::Mode::kFile,
                     QWidget* parent = nullptr);

  bool isComplete() const override;

  CFileBox* fileBox() const { return file_box_; }

 protected:
  // Shows a file name (the stored one, read by the derived page).
  void ShowFileName(std::u16string_view name);
  // The file box's text, for the derived page to write.
  std::u16string FileName() const;
  // For the lists a job reads: false, after telling the user, when the path
  // was typed and names no existing file. True for a path chosen in the
  // dialog or read from the settings, and for the destination.
  bool TypedFileExists();

  QVBoxLayout* pageLayout() const { return layout_; }

 private:
  CFileBox::Mode mode_;
  CFileBox* file_box_;
  QVBoxLayout* layout_;
};

}  // namespace plk

#endif  // PLK_WIZARD_FILE_SELECTION_PAGE_H_
