#include "wizard/file_box.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

#include "wizard/desktop_calls.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"

namespace plk {

QString QtFileFilter(std::u16string_view filter) {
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
    entries << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
  }
  return entries.join(QStringLiteral(";;"));
}

CFileBox::CFileBox(int control_id, Mode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  setObjectName(ControlName(control_id) + QStringLiteral("Box"));
  edit_->setObjectName(ControlName(control_id));
  edit_->setReadOnly(true);
  browse_->setObjectName(ControlName(control_id) + QStringLiteral("Browse"));
  browse_->setText(QStringLiteral("..."));
  browse_->setToolTip(mode == Mode::kFolder ? tr("Choose a folder") : tr("Choose a file"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_, 1);
  layout->addWidget(browse_);

  connect(edit_, &QLineEdit::textChanged, this, &CFileBox::textChanged);
  connect(browse_, &QToolButton::clicked, this, &CFileBox::Browse);
}

QString CFileBox::text() const { return edit_->text(); }

void CFileBox::setText(const QString& text) {
  edit_->setText(text);
  edit_->setCursorPosition(0);
}

void CFileBox::Browse() {
  QString chosen;
  switch (mode_) {
    case Mode::kFile:
      chosen = ChooseExistingFile(this, text(), filter_);
      break;
    case Mode::kSaveFile:
      chosen = ChooseSaveFile(this, text(), filter_);
      break;
    case Mode::kFolder:
      chosen = ChooseFolder(this, text());
      break;
  }
  if (chosen.isEmpty()) return;  // cancelled: the box keeps its text
  setText(QDir::toNativeSeparators(chosen));
}

}  // namespace plk
