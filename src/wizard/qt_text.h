// Conversions between the program's UTF-16 text (std::u16string) and Qt's
// QString, which is UTF-16 too: both are copies of the same code units, so a
// lone surrogate that stands for a stray byte of a file name survives.
//
// Pure functions; thread-safe.
#ifndef PLK_WIZARD_QT_TEXT_H_
#define PLK_WIZARD_QT_TEXT_H_

#include <QString>

#include <string>
#include <string_view>

namespace plk {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace plk

#endif  // PLK_WIZARD_QT_TEXT_H_
