/*
 * Finds addresses with letters of any script in plain text and reduces them to a form in which
 * different spellings compare equal. The grammar is deliberately loose: the matcher looks only at
 * single UTF-16 units around an "@", and ComparisonForm later checks whole characters and the IDNA
 * rules. That form feeds both ComparisonKey and SameAddressText, so key and equality agree. Text
 * that needs no Unicode work bypasses ICU. The shared state is one ICU converter, made on first
 * use, and two scratch strings per thread.
 */
#include "address/intl_address.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <zlib.h>

#include "address/address_chars.h"
#include "app/text.h"

namespace plk {
namespace {

constexpr bool IsAsciiAlpha(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A letter or combining mark from U+0080 up; a surrogate counts (the halves
// of characters beyond the first plane, checked whole by ComparisonForm).
bool IsNonAsciiLetterOrMark(char16_t c) {
  // A lone half has the general category "surrogate", neither letter nor mark, so without this
  // line a character beyond the first plane would end the label.
  if (c >= 0xD800 && c <= 0xDFFF) return true;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool IsIntlLocalUnit(char16_t c) { return c < 0x80 ? IsAddressLocalUnit(c) : IsLetterOrDigit(c); }

bool IsIntlDomainUnit(char16_t c) {
  return c < 0x80 ? (IsAsciiAlnum(c) || c == u'.' || c == u'-') : IsLetterOrDigit(c);
}

// Digits and hyphens are left out, which is why an "xn--" last label needs its own branch in
// MatchIntlDomain.
bool IsTldUnit(char16_t c) { return c < 0x80 ? IsAsciiAlpha(c) : IsNonAsciiLetterOrMark(c); }

bool IsAceUnit(char16_t c) { return IsAsciiAlnum(c) || c == u'-'; }

bool IsXnPrefix(const char16_t* p, std::size_t n) {
  return n >= 4 && (p[0] == u'x' || p[0] == u'X') && (p[1] == u'n' || p[1] == u'N') &&
         p[2] == u'-' && p[3] == u'-';
}

constexpr std::size_t kMaxLastLabel = 64;
constexpr std::size_t kMaxAceLabel = 63;

// The domain of the international grammar at `q` (just after an "@"): the
// greedy run of domain units, cut back to its last dot that a last label
// follows. Returns the end of the match, or 0 when there is none.
std::size_t MatchIntlDomain(const char16_t* p, std::size_t n, std::size_t q) {
  // In "a.com.1" with q = 0 the run ends at 7; the search starts at index 4, finds the dot at 1
  // and returns 5, leaving ".1" outside the match.
  std::size_t e = q;
  while (e < n && IsIntlDomainUnit(p[e])) ++e;
  if (e < q + 4) return 0;  // at least one unit, the dot and two letters
  // The length check above keeps e - 3 at or after q + 1, so the unsigned index cannot wrap and
  // p[j + 2] stays inside the run.
  for (std::size_t j = e - 3;; --j) {
    if (p[j] == u'.') {
      if (IsXnPrefix(p + j + 1, e - j - 1)) {
        std::size_t end = j + 5;
        const std::size_t limit = j + 1 + kMaxAceLabel;
        while (end < e && end < limit && IsAceUnit(p[end])) ++end;
        // A bare "xn--" with nothing after it is no ACE label; it falls through to the letter
        // test, which matches just "xn".
        if (end > j + 5) return end;
      }
      if (IsTldUnit(p[j + 1]) && IsTldUnit(p[j + 2])) {
        std::size_t end = j + 3;
        const std::size_t limit = j + 1 + kMaxLastLabel;
        while (end < e && end < limit && IsTldUnit(p[end])) ++end;
        return end;
      }
    }
    // Stopping here keeps at least one unit in front of the dot. 0 can mean "no match" because q
    // follows an "@" and is at least 1.
    if (j == q + 1) return 0;
  }
}

const UIDNA* Idna() {
  // Initialised once, even when threads race. A failed open is remembered too, and every later
  // conversion then returns false.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(
        UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_CHECK_CONTEXTO |
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

using IdnaCall = int32_t (*)(const UIDNA*, const UChar*, int32_t, UChar*, int32_t, UIDNAInfo*,
                             UErrorCode*);

// `domain` must not view `out`, which is resized before the call reads its input.
bool ConvertDomain(IdnaCall call, std::u16string_view domain, std::u16string& out) {
  const UIDNA* idna = Idna();
  if (idna == nullptr || domain.empty()) return false;
  // The ASCII form of a name the rules accept is at most 253 bytes; room for
  // more lets the rules see (and reject) a longer one.
  out.resize(domain.size() * 4 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both are set afresh for each attempt: ICU functions return at once when handed a failed
    // status, so the retry would otherwise do nothing.
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = call(
        idna, reinterpret_cast<const UChar*>(domain.data()), static_cast<int32_t>(domain.size()),
        reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so one retry is enough.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Rule violations are reported in info.errors while the status still says success, so both
    // must be checked.
    if (U_FAILURE(status) || info.errors != 0) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

// Runs an ICU normalizer or case mapping into `out`.
template <typename F>
bool MapText(std::u16string_view in, std::u16string& out, F&& f) {
  // A first guess, 46 units for an input of 10; a longer result takes the retry.
  out.resize(in.size() * 3 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        f(reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
          reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool Nfc(std::u16string_view in, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return false;
  return MapText(in, out,
                 [nfc](const UChar* src, int32_t n, UChar* dst, int32_t cap, UErrorCode* s) {
                   return unorm2_normalize(nfc, src, n, dst, cap, s);
                 });
}

// Whether a local part from U+0080 up holds whole characters only, each a
// letter, digit or mark there, and does not begin with a combining mark.
bool IsValidIntlLocal(std::u16string_view local) {
  std::size_t i = 0;
  bool first = true;
  while (i < local.size()) {
    UChar32 c = local[i];
    if (U16_IS_LEAD(c)) {
      if (i + 1 >= local.size() || !U16_IS_TRAIL(local[i + 1])) return false;
      c = U16_GET_SUPPLEMENTARY(c, local[i + 1]);
      i += 2;
    } else if (U16_IS_TRAIL(c)) {
      return false;
    } else {
      ++i;
    }
    const std::uint32_t mask = U_GET_GC_MASK(c);
    // ASCII units pass unchecked here, since the grammar has already limited them.
    if (c >= 0x80 && (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) == 0) return false;
    if (first && (mask & U_GC_M_MASK) != 0) return false;
    first = false;
  }
  return true;
}

bool IsPlainAscii(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool NeedsUnicodeWork(std::u16string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    // Returning here also means the units looked back at below are ASCII, so OR-ing 0x20 folds
    // only "N" and "X" to the wanted letters.
    if (c >= 0x80) return true;
    // The second hyphen of "xn--".
    if (c == u'-' && i >= 3 && text[i - 1] == u'-' && (text[i - 2] | 0x20) == u'n' &&
        (text[i - 3] | 0x20) == u'x') {
      return true;
    }
  }
  return false;
}

std::optional<AddressMatch> FindIntlAddressPattern(std::u16string_view text) {
  // As the ASCII matcher: "@" is in neither class, so a match is a whole
  // maximal run of local units ended by an "@" and a domain after it.
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while ((at = text.find(u'@', at)) != std::u16string_view::npos) {
    std::size_t start = at;
    while (start > 0 && IsIntlLocalUnit(p[start - 1])) --start;
    if (start < at) {
      if (const std::size_t end = MatchIntlDomain(p, n, at + 1); end != 0) {
        AddressMatch m;
        m.angle = start > 0 && p[start - 1] == u'<';
        m.start = start;
        m.length = end - start;
        return m;
      }
    }
    ++at;
  }
  return std::nullopt;
}

bool DomainToAscii(std::u16string_view domain, std::u16string& out) {
  return ConvertDomain(uidna_nameToASCII, domain, out);
}

bool DomainToUnicode(std::u16string_view domain, std::u16string& out) {
  return ConvertDomain(uidna_nameToUnicode, domain, out);
}

bool ComparisonForm(std::u16string_view address, std::u16string& out) {
  const std::size_t at = address.rfind(u'@');
  if (at == std::u16string_view::npos) return false;
  const std::u16string_view local = address.substr(0, at);
  const std::u16string_view domain = address.substr(at + 1);
  out.clear();
  if (IsPlainAscii(local)) {
    out.assign(local);
    for (char16_t& c : out) c = ToLowerAscii(c);
  } else {
    if (!IsValidIntlLocal(local)) return false;
    std::u16string normal;
    std::u16string folded;
    if (!Nfc(local, normal)) return false;
    if (!MapText(normal, folded,
                 [](const UChar* src, int32_t n, UChar* dst, int32_t cap, UErrorCode* s) {
                   return u_strFoldCase(dst, cap, src, n, U_FOLD_CASE_DEFAULT, s);
                 })) {
      return false;
    }
    // Case folding can undo normalisation, hence the second pass.
    if (!Nfc(folded, out)) return false;
  }
  out.push_back(u'@');
  // Skipping IDNA keeps ASCII domains that its rules would refuse, such as one with a label
  // starting with a hyphen.
  if (!NeedsUnicodeWork(domain)) {
    for (char16_t c : domain) out.push_back(ToLowerAscii(c));
    return true;
  }
  std::u16string ace;
  if (!DomainToAscii(domain, ace)) return false;
  out.append(ace);
  return true;
}

std::uint32_t ComparisonKey(std::u16string_view form) {
  uLong crc = crc32(0L, Z_NULL, 0);
  unsigned char bytes[256];
  std::size_t n = 0;
  for (char16_t c : form) {
    // Low byte first whatever the host's byte order, so keys are the same on every machine.
    bytes[n++] = static_cast<unsigned char>(c & 0xFF);
    bytes[n++] = static_cast<unsigned char>(c >> 8);
    // The buffer size is even, so n hits it exactly after 128 units; feeding the CRC in pieces
    // does not change the result.
    if (n == sizeof bytes) {
      crc = crc32(crc, bytes, static_cast<uInt>(n));
      n = 0;
    }
  }
  crc = crc32(crc, bytes, static_cast<uInt>(n));
  return static_cast<std::uint32_t>(crc);
}

bool SameAddressText(std::u16string_view a, std::u16string_view b, AddressSyntax syntax) {
  // Two empty texts are not the same address.
  if (a.empty() || b.empty()) return false;
  if (syntax == AddressSyntax::kAscii || (!NeedsUnicodeWork(a) && !NeedsUnicodeWork(b))) {
    return EqualsNoCase(a, b);
  }
  thread_local std::u16string form_a;
  thread_local std::u16string form_b;
  return ComparisonForm(a, form_a) && ComparisonForm(b, form_b) && form_a == form_b;
}

}  // namespace plk
