// TextCodec: conversion between a byte encoding (a Windows code page such as
// 1252, 1251, 28591 or 65001 UTF-8) and UTF-16.
//
// Decoding is lossless: a byte the code page does not define becomes the lone
// surrogate U+DC80..U+DCFF ((U+DC00 + byte)), and encoding turns such a
// surrogate back into its byte, so a file passes through read-then-write byte
// for byte. A character the code page cannot represent is written as "#", and
// Encode says how many it wrote so, so that no such loss goes untold.
//
// The program's code page is the integer setting "CodePage" when it is set,
// otherwise the code set of the locale (LC_CTYPE after setlocale(LC_ALL, "")),
// with the C/POSIX locale taken as UTF-8.
//
// Codecs are immutable after creation and safe to share between threads.
#ifndef PLK_LISTS_CODE_PAGE_H_
#define PLK_LISTS_CODE_PAGE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_settings.h"

namespace plk {

inline constexpr int kCodePageUtf8 = 65001;

class TextCodec {
 public:
  virtual ~TextCodec() = default;

  // The Windows code-page number, or 0 for an encoding known only by name.
  virtual int code_page() const = 0;
  // A short name for messages ("UTF-8", "windows-1252").
  virtual std::string name() const = 0;

  // Appends the decoded `bytes` (one complete piece of text) to `out`.
  virtual void Decode(std::string_view bytes, std::u16string& out) const = 0;
  // Appends the encoded `text` to `out`. Returns how many "#" it wrote for
  // what the code page cannot represent (a lone surrogate included).
  virtual std::size_t Encode(std::u16string_view text, std::string& out) const = 0;
};

// A codec for a Windows code-page number; nullptr when the number is unknown.
std::shared_ptr<const TextCodec> CodecForCodePage(int code_page);
// A codec for a locale code-set name (nl_langinfo(CODESET)); UTF-8 for the
// C/POSIX locale's "ANSI_X3.4-1968"; nullptr when unknown.
std::shared_ptr<const TextCodec> CodecForCodeSet(std::string_view code_set);

// The codec of the current locale (never null; UTF-8 when the locale's code
// set is unknown). Computed once per process.
std::shared_ptr<const TextCodec> LocaleCodec();

// The program's codec: "CodePage" from `settings` when it is set and known,
// otherwise LocaleCodec().
std::shared_ptr<const TextCodec> ProgramCodec(const AppSettings& settings);

}  // namespace plk

#endif  // PLK_LISTS_CODE_PAGE_H_
