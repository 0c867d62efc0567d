// Widget texts of the desktop program in the interface language it runs
// with: the language add-on's text for a dialog's control when it has one,
// else the built-in English text.
//
// Thread-safe after start-up has installed the add-on (language_table.h).
#ifndef PLK_GUI_WIDGET_TEXT_H_
#define PLK_GUI_WIDGET_TEXT_H_

#include <QString>

#include <string_view>

namespace plk {

// The add-on's text for control `control_id` of dialog `dialog_id` (control 0
// is the dialog's caption), or `built_in`.
QString WidgetText(int dialog_id, int control_id, std::u16string_view built_in);

// The string-table text `id` (LoadText) as a QString.
QString StringText(int id);

}  // namespace plk

#endif  // PLK_GUI_WIDGET_TEXT_H_
