/*
 * Creates the controls the pages are made of, giving each its object name and its text in one
 * step. Text passes through ControlText, which prefers the add-on's wording over the caller's.
 * Radio groups number their buttons from 0, and CheckedIndex and CheckIndex rely on that numbering
 * to turn a button into a stored number and back.
 */
#include "wizard/page_controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "desktop/localization.h"
#include "wizard/qt_text.h"

namespace plk {

QString ControlName(int control_id) {
  // The sign is dropped: -3 becomes "static3".
  if (control_id < 0) return QStringLiteral("static%1").arg(-control_id);
  return QStringLiteral("ctl%1").arg(control_id);
}

QString ControlText(int dialog_id, int control_id, std::u16string_view built_in) {
  if (auto text = LocalizedWidgetText(dialog_id, control_id)) return ToQString(*text);
  return ToQString(built_in);
}

QLabel* MakeLabel(QWidget* parent, int dialog_id, int control_id, std::u16string_view text) {
  auto* label = new QLabel(ControlText(dialog_id, control_id, text), parent);
  label->setObjectName(ControlName(control_id));
  label->setWordWrap(true);
  // Without this QLabel guesses the format, and a text that looks like HTML would be rendered as
  // markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, int dialog_id, int control_id, std::u16string_view text) {
  auto* box = new QCheckBox(ControlText(dialog_id, control_id, text), parent);
  box->setObjectName(ControlName(control_id));
  return box;
}

QPushButton* MakeButton(QWidget* parent, int dialog_id, int control_id, std::u16string_view text) {
  auto* button = new QPushButton(ControlText(dialog_id, control_id, text), parent);
  button->setObjectName(ControlName(control_id));
  // In a dialog a push button is auto-default, so with the focus on it Enter would press it
  // instead of the wizard's default button.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeTextBox(QWidget* parent, int control_id) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(ControlName(control_id));
  return box;
}

QButtonGroup* MakeRadioGroup(QWidget* parent, QVBoxLayout* layout, int dialog_id,
                             std::initializer_list<std::pair<int, std::u16string_view>> buttons) {
  // Passing a vector selects the overload below, so this does not call itself.
  return MakeRadioGroup(parent, layout, dialog_id,
                        std::vector<std::pair<int, std::u16string_view>>(buttons));
}

QButtonGroup* MakeRadioGroup(QWidget* parent, QVBoxLayout* layout, int dialog_id,
                             const std::vector<std::pair<int, std::u16string_view>>& buttons) {
  auto* group = new QButtonGroup(parent);
  group->setExclusive(true);
  int index = 0;
  for (const auto& [control_id, text] : buttons) {
    auto* radio = new QRadioButton(ControlText(dialog_id, control_id, text), parent);
    radio->setObjectName(ControlName(control_id));
    // The explicit id matters: QButtonGroup would otherwise hand out negative ids, which
    // CheckedIndex takes for "none checked".
    group->addButton(radio, index++);
    layout->addWidget(radio);
  }
  return group;
}

int CheckedIndex(const QButtonGroup* group, int fallback) {
  // checkedId() is -1 when no button is checked.
  const int id = group->checkedId();
  return id >= 0 ? id : fallback;
}

void CheckIndex(QButtonGroup* group, int index, int fallback) {
  // button() gives null for an unknown id. If `fallback` names no button either, the group stays
  // as it was.
  QAbstractButton* button = group->button(index);
  if (button == nullptr) button = group->button(fallback);
  if (button != nullptr) button->setChecked(true);
}

int IndexInRange(int value, int count, int fallback) {
  // With `count` 3, a value of 2 is kept, while 3 and -1 both give `fallback`.
  return (value >= 0 && value < count) ? value : fallback;
}

}  // namespace plk
