/*
 * Turns interface texts into QStrings; string views are first copied into a std::u16string, which
 * is what the conversion used here takes.
 */
#include "gui/widget_text.h"

#include "app/localization.h"
#include "app/string_table.h"

namespace plk {

QString WidgetText(int dialog_id, int control_id, std::u16string_view built_in) {
  if (auto text = LocalizedWidgetText(dialog_id, control_id)) {
    return QString::fromStdU16String(*text);
  }
  return QString::fromStdU16String(std::u16string(built_in));
}

QString StringText(int id) { return QString::fromStdU16String(std::u16string(LoadText(id))); }

}  // namespace plk
