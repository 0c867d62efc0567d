// Texts of the widgets in the interface language the program runs with.
//
// The wizard's pages and dialogs have built-in English texts; a language
// add-on can replace the text of any widget, named by its dialog number and
// control number (the numbers of the original dialog templates). Start-up
// installs the add-on (language_table.h); widgets ask here.
//
// Thread-safe after start-up has installed the add-on.
#ifndef PLK_DESKTOP_LOCALIZATION_H_
#define PLK_DESKTOP_LOCALIZATION_H_

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace plk {

// The add-on's text for control `control_id` of dialog `dialog_id`, or
// nullopt when the built-in text stays.
std::optional<std::u16string> LocalizedWidgetText(int dialog_id, int control_id);

// Installs the widget texts of an add-on (called once at start-up).
void SetLocalizedWidgetTexts(std::map<std::pair<int, int>, std::u16string> texts);

}  // namespace plk

#endif  // PLK_DESKTOP_LOCALIZATION_H_
