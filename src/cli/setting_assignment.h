// Parsing of the setting names and values typed on the command line.
//
// A name is "Name" for the top-level section or "Section.Name" for a named
// section (for example "ProgressPageDialog.LastDir"). A value is an integer
// when it is a decimal number in the 32-bit signed range ("-5", "250"), a
// string otherwise; the prefix "str:" forces a string ("str:250" is the
// string "250"). A decimal number outside the 32-bit range is an error.
//
// Pure functions; thread-safe.
#ifndef PLK_CLI_SETTING_ASSIGNMENT_H_
#define PLK_CLI_SETTING_ASSIGNMENT_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/settings_store.h"

namespace plk {

struct SettingAssignment {
  std::string section;
  std::string name;
  SettingValue value;
};

// Splits "Section.Name" / "Name"; false for an empty name.
bool ParseSettingName(std::string_view text, std::string& section, std::string& name);
// Parses a value; nullopt (with `error` set) for an out-of-range number.
std::optional<SettingValue> ParseSettingValue(std::string_view text, std::string& error);
// Parses "NAME=VALUE"; nullopt (with `error` set) when malformed.
std::optional<SettingAssignment> ParseSettingAssignment(std::string_view text, std::string& error);

// "0 (integer)" / "\"text\" (string)", for listings.
std::string DescribeSettingValue(const SettingValue& value);

}  // namespace plk

#endif  // PLK_CLI_SETTING_ASSIGNMENT_H_
