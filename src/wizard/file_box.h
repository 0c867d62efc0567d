// CFileBox: a line edit with a browse button at its right, the box through
// which the wizard's pages choose a file (or, on the split page, a folder).
// The user may type or paste a path into the box, or choose one with the
// browse button; the page sets it with setText(). typed() tells whether the
// text was last changed by typing (the page checks such a path at Next,
// since no dialog checked it).
//
// The edit is named after the control number ("ctl544"), the button
// "ctl544Browse". Choosing a file to read (kFile) uses the open-file dialog
// (existing files only); choosing a file to write (kSaveFile, the
// destination) uses the save-file dialog, which accepts a new name and asks
// before an existing file is overwritten. The dialogs open in the folder of
// the box's path when that folder exists (a file dialog with the file's name
// chosen), else in the user's home folder - never in the process's working
// folder - with the page's filter; cancelling the dialog leaves the box
// unchanged.
//
// Use on the GUI thread only.
#ifndef PLK_WIZARD_FILE_BOX_H_
#define PLK_WIZARD_FILE_BOX_H_

#include <QString>
#include <QWidget>

#include <string_view>

class QLineEdit;
class QToolButton;

namespace plk {

// Turns a filter of the string table ("Text file|*.txt|All files|*.*||") into
// Qt's form ("Text file (*.txt);;All files (*)"). Several patterns of one
// entry ("*.txt;*.lst") are joined by blanks; "*.*" becomes "*" (Linux file
// names need not hold a dot). An unpaired trailing name is dropped.
QString QtFileFilter(std::u16string_view filter);

class CFileBox : public QWidget {
  Q_OBJECT

 public:
  enum class Mode { kFile, kSaveFile, kFolder };

  CFileBox(int control_id, Mode mode, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // True when the user typed or pasted the text, false after setText() or a
  // choice in the dialog.
  bool typed() const { return typed_; }

  // Where the dialog starts for the path `text` (see above).
  static QString DialogStart(const QString& text, Mode mode);

  // The Qt filter of the file dialog (kFile and kSaveFile).
  void SetFilter(const QString& filter) { filter_ = filter; }

  QLineEdit* edit() const { return edit_; }
  QToolButton* browseButton() const { return browse_; }

 signals:
  void textChanged(const QString& text);

 private:
  void Browse();

  Mode mode_;
  bool typed_ = false;
  QString filter_;
  QLineEdit* edit_;
  QToolButton* browse_;
};

}  // namespace plk

#endif  // PLK_WIZARD_FILE_BOX_H_
