/*
 * Keeps one process-wide map from dialog and control number to replacement text; lookups return
 * copies and take no lock.
 */
#include "desktop/localization.h"

namespace plk {
namespace {

std::map<std::pair<int, int>, std::u16string>& WidgetTexts() {
  static std::map<std::pair<int, int>, std::u16string> texts;
  return texts;
}

}  // namespace

std::optional<std::u16string> LocalizedWidgetText(int dialog_id, int control_id) {
  const auto& texts = WidgetTexts();
  auto it = texts.find({dialog_id, control_id});
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

void SetLocalizedWidgetTexts(std::map<std::pair<int, int>, std::u16string> texts) {
  // Swaps the whole map, so texts from an earlier call do not survive.
  WidgetTexts() = std::move(texts);
}

}  // namespace plk
