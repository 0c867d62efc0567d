// CSourcePage: the source list (Source) and the box "Save action results in
// another file" (AnotherDest, page default 1).
//
// At every activation it reads OpType: for split the box is cleared and
// disabled, so that Next stores AnotherDest 0 (split writes into a folder of
// its own). Next writes Source and AnotherDest and goes to the split page
// (split), the destination page (box ticked) or the option page of the
// action; Back goes to the action page and writes nothing.
//
// GUI thread only.
#ifndef PLK_WIZARD_SOURCE_PAGE_H_
#define PLK_WIZARD_SOURCE_PAGE_H_

#include "wizard/file_selection_page.h"

class QCheckBox;

namespace plk {

class CSourcePage : public CFileSelectionPage {
  Q_OBJECT

 public:
  explicit CSourcePage(SettingsStore* store, QWidget* parent = nullptr);

  void Activate() override;
  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  QCheckBox* another_dest_;
  int op_type_ = 0;
};

}  // namespace plk

#endif  // PLK_WIZARD_SOURCE_PAGE_H_
