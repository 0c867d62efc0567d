/*
 * Converts the string table's file-type filters to Qt's form and completes file names from the
 * chosen entry: WithDefaultSuffix takes the extension that FilterSuffix finds in it.
 */
#include "gui/file_filter.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace plk {

QStringList QtNameFilters(std::u16string_view filter) {
  QString text = QString::fromStdU16String(std::u16string(filter));
  text.replace(QLatin1Char('#'), QLatin1Char('|'));
  const QStringList parts = text.split(QLatin1Char('|'));
  QStringList filters;
  // Takes the parts in pairs: "Log file|*.log||" splits into "Log file", "*.log", "" and "", so
  // the second pair is empty and ends the loop. An odd part at the end is ignored.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString name = parts[i].trimmed();
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    patterns.removeAll(QString());
    if (name.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
    if (patterns.isEmpty()) continue;
    filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

QString FilterSuffix(const QString& name_filter) {
  // Stops at a blank, ")" or wildcard: "(*.htm *.html)" gives "htm", "(*.*)" no match.
  static const QRegularExpression first_pattern(QStringLiteral("\\(\\s*\\*\\.([^\\s)*?]+)"));
  const QRegularExpressionMatch match = first_pattern.match(name_filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

QString WithDefaultSuffix(const QString& path, const QString& selected_filter,
                          const QString& fallback) {
  if (path.isEmpty()) return path;
  const QFileInfo info(path);
  if (!info.suffix().isEmpty() || info.fileName().isEmpty()) return path;
  QString suffix = FilterSuffix(selected_filter);
  if (suffix.isEmpty()) suffix = fallback;
  if (suffix.isEmpty()) return path;
  QString result = path;
  // "list." has an empty suffix too, and becomes "list.log", not "list..log".
  if (!result.endsWith(QLatin1Char('.'))) result += QLatin1Char('.');
  return result + suffix;
}

}  // namespace plk
