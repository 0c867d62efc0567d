// Building blocks of the wizard's pages. Every control is named after its
// control number ("ctl513") so that tests find it, and takes its text from
// the running language add-on when the add-on has one (desktop/localization.h),
// else the built-in English text.
//
// Static texts that have no control number are numbered -1, -2, ... in the
// order their page lists them; that number names them for the add-on, and
// their object name is "static1", "static2", ...
//
// Use on the GUI thread only.
#ifndef PLK_WIZARD_PAGE_CONTROLS_H_
#define PLK_WIZARD_PAGE_CONTROLS_H_

#include <QString>

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace plk {

// "ctl513", or "static1" for the unnumbered static -1.
QString ControlName(int control_id);

// The text of control `control_id` of dialog `dialog_id`: the add-on's, else
// `built_in`.
QString ControlText(int dialog_id, int control_id, std::u16string_view built_in);

// A word-wrapping label.
QLabel* MakeLabel(QWidget* parent, int dialog_id, int control_id, std::u16string_view text);
QCheckBox* MakeCheckBox(QWidget* parent, int dialog_id, int control_id, std::u16string_view text);
QPushButton* MakeButton(QWidget* parent, int dialog_id, int control_id, std::u16string_view text);
// An editable single-line text box.
QLineEdit* MakeTextBox(QWidget* parent, int control_id);

// A group of radio buttons, added to `layout` in order; the button of index i
// has the group id i.
QButtonGroup* MakeRadioGroup(QWidget* parent, QVBoxLayout* layout, int dialog_id,
                             std::initializer_list<std::pair<int, std::u16string_view>> buttons);
QButtonGroup* MakeRadioGroup(QWidget* parent, QVBoxLayout* layout, int dialog_id,
                             const std::vector<std::pair<int, std::u16string_view>>& buttons);

// The index of the checked button, or `fallback` when none is checked.
int CheckedIndex(const QButtonGroup* group, int fallback);
// Checks the button of `index`, or of `fallback` when `index` names none (a
// damaged store).
void CheckIndex(QButtonGroup* group, int index, int fallback);

// The same for a group whose buttons stand for the numbers of a choice (an
// options struct's enum): button i is the choice of number i.
template <typename Choice>
requires std::is_enum_v<Choice> Choice CheckedChoice(const QButtonGroup* group, Choice fallback) {
  return static_cast<Choice>(CheckedIndex(group, static_cast<int>(fallback)));
}
template <typename Choice>
requires std::is_enum_v<Choice>
void CheckChoice(QButtonGroup* group, Choice choice, Choice fallback) {
  CheckIndex(group, static_cast<int>(choice), static_cast<int>(fallback));
}

// `value` when it is in [0, count), else `fallback`.
int IndexInRange(int value, int count, int fallback);

}  // namespace plk

#endif  // PLK_WIZARD_PAGE_CONTROLS_H_
