/*
 * Converts text between bytes and UTF-16 and picks the codec for it. ProgramCodec tries the
 * configured code page and else asks LocaleCodec, which goes by the locale's character set. UTF-8
 * has its own codec, one-byte pages get lookup tables and other pages a locked ICU converter.
 * Decode and Encode append to out. An undecodable byte from 0x80 up is kept as a lone low
 * surrogate, 0xDC80 to 0xDCFF, from which Encode restores it; Encode returns how many "#" it had
 * to put in.
 */
#include "lists/code_page.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

constexpr char kDefaultChar = '#';

// Byte 0xE9 becomes 0xDCE9, and subtracting 0xDC00 gives it back.
inline char16_t EscapeByte(unsigned char b) { return static_cast<char16_t>(0xDC00 + b); }
inline bool IsByteEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// UTF-8 with the lossless escapes of text.h; ASCII runs are widened without
// per-character decoding.
class Utf8Codec : public TextCodec {
 public:
  int code_page() const override { return kCodePageUtf8; }
  std::string name() const override { return "UTF-8"; }

  void Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t n = bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    // Fast path: the longest ASCII prefix, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // The mask has the top bit of each byte, so a non-ASCII byte stops the loop without
      // advancing; the next loop then finds the exact end among the remaining bytes.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    const std::size_t start = out.size();
    out.resize(start + i);
    char16_t* dst = out.data() + start;
    for (std::size_t k = 0; k < i; ++k) dst[k] = p[k];
    if (i < n) AppendUtf8AsUtf16(bytes.substr(i), out);
  }

  std::size_t Encode(std::u16string_view text, std::string& out) const override {
    std::size_t replaced = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] < 0x80) ++i;
    const std::size_t start = out.size();
    out.resize(start + i);
    char* dst = out.data() + start;
    for (std::size_t k = 0; k < i; ++k) dst[k] = static_cast<char>(text[k]);
    for (; i < n; ++i) {
      const char16_t c = text[i];
      // The order of the tests matters: a pair's second half may lie in the escape range, as in
      // U+1F480 (0xD83D 0xDC80), so pairs come before escapes, and escapes before the test that
      // takes any other surrogate for a stray.
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
        AppendUtf16AsUtf8(text.substr(i, 2), out);
        ++i;
      } else if (IsByteEscape(c)) {
        out.push_back(static_cast<char>(c - 0xDC00));
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        out.push_back(kDefaultChar);  // a lone surrogate is no character
        ++replaced;
      } else {
        AppendUtf16AsUtf8(text.substr(i, 1), out);
      }
    }
    return replaced;
  }
};

// Single-byte code pages, decoded and encoded through tables built once from
// ICU's converter; only mappings that round-trip are used for encoding.
class SingleByteCodec : public TextCodec {
 public:
  SingleByteCodec(int code_page, std::string name, UConverter* converter)
      : code_page_(code_page), name_(std::move(name)), encode_(65536, -1) {
    // The converter is only borrowed while the tables are built; the caller closes it. Each byte
    // is decoded after a reset, so no state carries over from the one before.
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      UChar units[4];
      UErrorCode status = U_ZERO_ERROR;
      ucnv_reset(converter);
      const int32_t length = ucnv_toUChars(converter, units, 4, &byte, 1, &status);
      // A byte counts as mapped only when it gives exactly one unit that is no surrogate;
      // everything else is kept as an escape.
      if (U_SUCCESS(status) && length == 1 && !(units[0] >= 0xD800 && units[0] <= 0xDFFF)) {
        decode_[b] = units[0];
      } else {
        decode_[b] = EscapeByte(static_cast<unsigned char>(b));
      }
    }
    // Runs downwards so that the lowest byte is written last and wins when two bytes decode to the
    // same character.
    for (int b = 255; b >= 0; --b) {
      const char16_t c = decode_[b];
      if (!IsByteEscape(c)) encode_[c] = static_cast<short>(b);
    }
  }

  int code_page() const override { return code_page_; }
  std::string name() const override { return name_; }

  void Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* dst = out.data() + start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      dst[i] = decode_[static_cast<unsigned char>(bytes[i])];
    }
  }

  // Writes exactly one byte per UTF-16 unit, which is why the output can be sized in advance. A
  // character beyond U+FFFF is two units: U+1F600 gives "##" and counts as 2.
  std::size_t Encode(std::u16string_view text, std::string& out) const override {
    std::size_t replaced = 0;
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* dst = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      const short b = encode_[c];
      if (b >= 0) {
        dst[i] = static_cast<char>(b);
      } else if (IsByteEscape(c)) {
        dst[i] = static_cast<char>(c - 0xDC00);
      } else {
        dst[i] = kDefaultChar;
        ++replaced;
      }
    }
    return replaced;
  }

 private:
  int code_page_;
  std::string name_;
  std::array<char16_t, 256> decode_;
  std::vector<short> encode_;
};

// ICU callbacks that keep undecodable bytes as escapes and write escapes back
// as their bytes.
void ToUnicodeEscape(const void*, UConverterToUnicodeArgs* args, const char* code_units,
                     int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;
  for (int32_t i = 0; i < length; ++i) {
    const UChar escape = EscapeByte(static_cast<unsigned char>(code_units[i]));
    *status = U_ZERO_ERROR;
    // The error ICU came in with is cleared before each write, since the write does nothing on a
    // failed status, and again at the end so that the conversion goes on.
    ucnv_cbToUWriteUChars(args, &escape, 1, 0, status);
  }
  *status = U_ZERO_ERROR;
}

// `context` is the codec's count of characters written as "#".
void FromUnicodeEscape(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                       UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;
  char byte = kDefaultChar;
  if (code_point >= 0xDC80 && code_point <= 0xDCFF) {
    byte = static_cast<char>(code_point - 0xDC00);
  } else {
    ++*static_cast<std::size_t*>(const_cast<void*>(context));
  }
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
  *status = U_ZERO_ERROR;
}

// Multi-byte code pages through an ICU converter (guarded: converters are not
// thread-safe).
class IcuCodec : public TextCodec {
 public:
  IcuCodec(int code_page, std::string name, UConverter* converter)
      : code_page_(code_page), name_(std::move(name)), converter_(converter) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter_, ToUnicodeEscape, nullptr, nullptr, nullptr, &status);
    status = U_ZERO_ERROR;
    // ICU keeps the address of replaced_ as the callback's context, so the codec must not move
    // while converter_ is open; the mutex member already rules out copying and moving.
    ucnv_setFromUCallBack(converter_, FromUnicodeEscape, &replaced_, nullptr, nullptr, &status);
  }
  ~IcuCodec() override { ucnv_close(converter_); }

  int code_page() const override { return code_page_; }
  std::string name() const override { return name_; }

  void Decode(std::string_view bytes, std::u16string& out) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each call is a text of its own: state left by an earlier one is dropped, and the flush flag
    // below makes a character cut off at the end go to the callback. So do not split a multi-byte
    // character between two calls.
    ucnv_resetToUnicode(converter_);
    const std::size_t start = out.size();
    out.resize(start + bytes.size() + 1);
    UChar* target = reinterpret_cast<UChar*>(out.data() + start);
    UChar* target_end = reinterpret_cast<UChar*>(out.data() + out.size());
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_, &target, target_end, &source, bytes.data() + bytes.size(), nullptr,
                   true, &status);
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data())));
  }

  std::size_t Encode(std::u16string_view text, std::string& out) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    ucnv_resetFromUnicode(converter_);
    replaced_ = 0;
    const std::size_t start = out.size();
    // Room for the worst case: ten units in a two-byte page get 10 * 2 + 8 = 28 bytes, cut back
    // below to what was written.
    const std::size_t room =
        text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter_)) + 8;
    out.resize(start + room);
    char* target = out.data() + start;
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_, &target, out.data() + out.size(), &source, source + text.size(),
                     nullptr, true, &status);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return replaced_;
  }

 private:
  int code_page_;
  std::string name_;
  UConverter* converter_;
  mutable std::mutex mutex_;
  // Counted by FromUnicodeEscape during one Encode (under mutex_).
  mutable std::size_t replaced_ = 0;
};

std::shared_ptr<const TextCodec> MakeIcuBacked(int code_page, const std::string& icu_name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(icu_name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr) return nullptr;
  if (ucnv_getMaxCharSize(converter) == 1) {
    UErrorCode cb_status = U_ZERO_ERROR;
    // With ICU's default callback an unmapped byte would come back as a substitute character and
    // pass for a real mapping. Stopping reports an error instead, which the table builder turns
    // into an escape.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &cb_status);
    auto codec = std::make_shared<SingleByteCodec>(code_page, icu_name, converter);
    ucnv_close(converter);
    return codec;
  }
  return std::make_shared<IcuCodec>(code_page, icu_name, converter);
}

std::string IcuNameForCodePage(int cp) {
  if (cp == 874 || (cp >= 1250 && cp <= 1258)) return "windows-" + std::to_string(cp);
  // For example, 28592 - 28590 = 2 gives "ISO-8859-2".
  if (cp >= 28591 && cp <= 28599) return "ISO-8859-" + std::to_string(cp - 28590);
  switch (cp) {
    case 28603:
      return "ISO-8859-13";
    case 28605:
      return "ISO-8859-15";
    case 20127:
      return "US-ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 932:
      return "windows-31j";
    case 936:
      return "windows-936";
    case 949:
      return "windows-949";
    case 950:
      return "windows-950";
    case 20932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 54936:
      return "GB18030";
    case 10000:
      return "macintosh";
    default:
      break;
  }
  // The name is only built from the number; ucnv_open later decides whether such a page exists.
  if (cp >= 437 && cp <= 869) return "ibm-" + std::to_string(cp);
  return std::string();
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::shared_ptr<const TextCodec> CodecForCodePage(int code_page) {
  if (code_page == kCodePageUtf8) {
    // The UTF-8 codec has no state and is shared; other pages get a new codec, tables or converter
    // included, on each call, so callers should hold on to it.
    static const auto utf8 = std::make_shared<Utf8Codec>();
    return utf8;
  }
  const std::string icu_name = IcuNameForCodePage(code_page);
  if (icu_name.empty()) return nullptr;
  return MakeIcuBacked(code_page, icu_name);
}

std::shared_ptr<const TextCodec> CodecForCodeSet(std::string_view code_set) {
  const std::string upper = Upper(code_set);
  // ASCII is a subset of UTF-8, so ASCII locales, among them the C locale, use the UTF-8 codec. An
  // unnamed set does too.
  if (upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" || upper == "ASCII" ||
      upper == "US-ASCII" || upper.empty()) {
    return CodecForCodePage(kCodePageUtf8);
  }
  struct Known {
    const char* name;
    int code_page;
  };
  static const Known kKnown[] = {
      {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},
      {"ISO-8859-5", 28595}, {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},
      {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"KOI8-R", 20866},
      {"KOI8-U", 21866},     {"CP1250", 1250},       {"CP1251", 1251},       {"CP1252", 1252},
      {"CP1253", 1253},      {"CP1254", 1254},       {"CP1255", 1255},       {"CP1256", 1256},
      {"CP1257", 1257},      {"SHIFT_JIS", 932},     {"SJIS", 932},          {"EUC-JP", 20932},
      {"GB2312", 936},       {"GBK", 936},           {"GB18030", 54936},     {"BIG5", 950},
      {"EUC-KR", 51949},
  };
  for (const Known& known : kKnown) {
    if (upper == known.name) return CodecForCodePage(known.code_page);
  }
  // ICU may know names the table lacks. It gets the original spelling, and the codec reports code
  // page 0 because no number is known.
  return MakeIcuBacked(0, std::string(code_set));
}

std::shared_ptr<const TextCodec> LocaleCodec() {
  // Determined once, on the first call; a later setlocale changes nothing.
  static const std::shared_ptr<const TextCodec> codec = [] {
    const char* code_set = nl_langinfo(CODESET);
    auto found = CodecForCodeSet(code_set != nullptr ? code_set : "");
    // An unknown set falls back on UTF-8, so the result is never null.
    return found ? found : CodecForCodePage(kCodePageUtf8);
  }();
  return codec;
}

std::shared_ptr<const TextCodec> ProgramCodec(const AppSettings& settings) {
  const int code_page = settings.GetInt("CodePage", 0);
  if (code_page > 0) {
    if (auto codec = CodecForCodePage(code_page)) return codec;
  }
  return LocaleCodec();
}

}  // namespace plk
