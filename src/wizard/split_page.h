// CSplitPage: the options of "split mailing list": the output folder
// (DestinationDir; when none is stored, the folder of Source), the criterion
// (SplitCriterion, strings 223-227), its parameter (SplitParam, page default
// 250) and the naming of the output files (NameAdd, strings 180-183).
//
// The parameter box takes digits only and is enabled only while the chosen
// criterion's text holds a comma (the criteria "less than, KB" and "contain
// emails, number"; a language add-on keeps that mark). A box that holds no
// number (empty, or too large) keeps the last accepted parameter. A size or
// count of 0 is refused on Next, with the reason shown under the box. Below
// the naming the page shows the names the output files get (source stem,
// "-", suffix: list-000, list-001, ...). The page writes its settings on Next
// only; Back goes to the source page and writes nothing. The folder box may
// stay empty.
//
// GUI thread only.
#ifndef PLK_WIZARD_SPLIT_PAGE_H_
#define PLK_WIZARD_SPLIT_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "wizard/file_box.h"
#include "wizard/wizard_page.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace plk {

// The folder of `path`: the path without its last component and the
// separators before it, keeping the root ("/data/list.txt" gives "/data",
// "/list.txt" gives "/"); "" when `path` has no folder part.
std::u16string FolderOfPath(std::u16string_view path);

class CSplitPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CSplitPage(SettingsStore* store, QWidget* parent = nullptr);

  void Activate() override;
  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  // Takes the parameter box into param_ when it holds a number.
  void TakeParameter();
  void UpdateParameterBox();
  void UpdateNamingExample();

  CFileBox* folder_;
  QComboBox* criterion_;
  QLineEdit* parameter_;
  QComboBox* naming_;
  QLabel* naming_example_;
  QLabel* param_error_;
  std::uint32_t param_ = 250;
};

}  // namespace plk

#endif  // PLK_WIZARD_SPLIT_PAGE_H_
