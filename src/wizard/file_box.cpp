/*
 * Joins a line edit and a browse button into one path box and remembers where its text came from.
 * Keystrokes set typed_, while setText clears it, and Browse puts its result through setText, so a
 * path picked in a dialog counts as not typed. Browse takes its starting place from DialogStart,
 * which works from the current text and falls back to the home folder.
 */
#include "wizard/file_box.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

#include <string>

#include "app/user_folders.h"
#include "wizard/desktop_calls.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"

namespace plk {

QString QtFileFilter(std::u16string_view filter) {
  // "Text file|*.txt|All files|*.*||" splits into six parts: two pairs, then two empty strings.
  // The loop takes the pairs at 0 and 2 and stops at 4, where the name is empty.
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    if (name.isEmpty()) break;  // the "||" that ends the list
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    // Both values go into one arg() call, so a "%2" inside a name is not taken for a placeholder.
    entries << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
  }
  return entries.join(QStringLiteral(";;"));
}

CFileBox::CFileBox(int control_id, Mode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  setObjectName(ControlName(control_id) + QStringLiteral("Box"));
  edit_->setObjectName(ControlName(control_id));
  browse_->setObjectName(ControlName(control_id) + QStringLiteral("Browse"));
  browse_->setText(QStringLiteral("..."));
  browse_->setToolTip(mode == Mode::kFolder ? tr("Choose a folder") : tr("Choose a file"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_, 1);
  layout->addWidget(browse_);

  connect(edit_, &QLineEdit::textChanged, this, &CFileBox::textChanged);
  // QLineEdit emits textEdited for the user's changes but not for setText(), unlike textChanged,
  // which comes for both.
  connect(edit_, &QLineEdit::textEdited, this, [this] { typed_ = true; });
  connect(browse_, &QToolButton::clicked, this, &CFileBox::Browse);
}

QString CFileBox::text() const { return edit_->text(); }

void CFileBox::setText(const QString& text) {
  edit_->setText(text);
  // Shows the start of a long path rather than its end.
  edit_->setCursorPosition(0);
  typed_ = false;
}

// Takes the nearest usable place from the text. With /data/lists/new.txt, a file dialog gets the
// whole path if /data/lists exists, even when new.txt does not; a folder dialog gets /data/lists.
// A relative path, or one whose parent folder is missing, falls through to the home folder.
QString CFileBox::DialogStart(const QString& text, Mode mode) {
  const QString path = text.trimmed();
  if (!path.isEmpty()) {
    const QFileInfo info(QDir::fromNativeSeparators(path));
    if (info.isAbsolute()) {
      // An existing folder is itself the start; without this test the folder dialog would open in
      // its parent.
      if (mode == Mode::kFolder && info.isDir()) return info.absoluteFilePath();
      const QDir folder = info.absoluteDir();
      if (folder.exists()) {
        return mode == Mode::kFolder ? folder.absolutePath() : info.absoluteFilePath();
      }
    }
  }
  // The user's home as every module finds it (HOME, else the password
  // database), not Qt's, which takes the root folder when HOME is unset.
  const std::u16string home = HomeFolder();
  if (home.empty()) return QDir::rootPath();
  return QDir::cleanPath(QString::fromStdU16String(home));
}

void CFileBox::Browse() {
  const QString start = DialogStart(text(), mode_);
  QString chosen;
  switch (mode_) {
    case Mode::kFile:
      chosen = ChooseExistingFile(this, start, filter_);
      break;
    case Mode::kSaveFile:
      chosen = ChooseSaveFile(this, start, filter_);
      break;
    case Mode::kFolder:
      chosen = ChooseFolder(this, start);
      break;
  }
  if (chosen.isEmpty()) return;  // cancelled: the box keeps its text
  setText(QDir::toNativeSeparators(chosen));
}

}  // namespace plk
