// File-type filters of the program's file dialogs.
//
// The string table keeps filters in the Windows form "Log file|*.log|Text
// document|*.txt|All documents|*.*||": display names and patterns separated
// by "|" (or "#"), several patterns of one entry separated by ";". Qt's file
// dialogs take "Log file (*.log)" entries instead.
//
// Pure functions; thread-safe.
#ifndef PLK_GUI_FILE_FILTER_H_
#define PLK_GUI_FILE_FILTER_H_

#include <QString>
#include <QStringList>

#include <string_view>

namespace plk {

// The Qt name filters of a Windows-form filter; an entry without a pattern is
// left out.
QStringList QtNameFilters(std::u16string_view filter);

// The extension the first pattern of a Qt name filter names ("log" for
// "Log file (*.log)"); empty for "*.*", "*" or no pattern.
QString FilterSuffix(const QString& name_filter);

// `path` with "." + the selected filter's extension (or `fallback` when the
// filter names none) appended when the file name has no extension.
QString WithDefaultSuffix(const QString& path, const QString& selected_filter,
                          const QString& fallback);

}  // namespace plk

#endif  // PLK_GUI_FILE_FILTER_H_
