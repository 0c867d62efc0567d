// A small strict JSON reader for tests that check a program's JSON output:
// objects, arrays, strings (with every escape, \u pairs included), numbers,
// true, false and null. ParseJson fails on anything else, trailing text
// included, so a test that parses an output also checks that it is JSON.
#ifndef PLK_TESTS_TEST_SUPPORT_JSON_VALUE_H_
#define PLK_TESTS_TEST_SUPPORT_JSON_VALUE_H_

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plk::testing {

// Parses JSON text by recursive descent into a tree of values, where the type tag tells which of
// the other members carries the content. ParseJson puts one Reader over the text; its Value method
// picks a parser from the next character, and the object and array parsers call Value again for
// their members. All of them share one read position that only moves forward, and a false return
// from any of them ends the whole parse. Strings are copied out, so the finished tree does not
// refer to the input.
struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  bool is_null() const { return type == Type::kNull; }
  // Null when the name is absent, and also when this value is not an object, since its map is then
  // empty. A field holding JSON null gives a non-null pointer instead, so a test can tell the two
  // apart. The pointer refers into this value and must not outlive it.
  const JsonValue* Field(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
};

namespace json_detail {

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  // Expects `out` to be freshly constructed: the null and false branches rely on its defaults, and
  // the containers add to what is there. On failure `out` may be left partly filled.
  bool Value(JsonValue& out) {
    Space();
    if (pos_ >= in_.size()) return false;
    const char c = in_[pos_];
    if (c == '{') return Object(out);
    if (c == '[') return Array(out);
    if (c == '"') {
      out.type = JsonValue::Type::kString;
      return String(out.text);
    }
    if (Word("true")) {
      out.type = JsonValue::Type::kBool;
      out.boolean = true;
      return true;
    }
    if (Word("false")) {
      out.type = JsonValue::Type::kBool;
      return true;
    }
    if (Word("null")) return true;
    return Number(out);
  }
  bool AtEnd() {
    Space();
    return pos_ == in_.size();
  }

 private:
  void Space() {
    while (pos_ < in_.size() &&
           (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\n' || in_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Moves on only after a full match, so a failed try leaves the position for the next one. It
  // does not look past the word: in "truex" it takes "true", and the caller then fails on the "x".
  bool Word(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Entered with the position on the opening brace. The empty object is handled before the loop,
  // so after a comma a name is required and {"a":1,} fails.
  bool Object(JsonValue& out) {
    out.type = JsonValue::Type::kObject;
    ++pos_;
    Space();
    if (pos_ < in_.size() && in_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Space();
      std::string name;
      if (pos_ >= in_.size() || in_[pos_] != '"' || !String(name)) return false;
      Space();
      if (pos_ >= in_.size() || in_[pos_++] != ':') return false;
      JsonValue value;
      // A repeated name fails the parse rather than replacing the earlier value.
      if (!Value(value) || out.fields.count(name) != 0) return false;
      out.fields.emplace(name, std::move(value));
      Space();
      if (pos_ >= in_.size()) return false;
      if (in_[pos_] == '}') return ++pos_, true;
      if (in_[pos_++] != ',') return false;
    }
  }
  bool Array(JsonValue& out) {
    out.type = JsonValue::Type::kArray;
    ++pos_;
    Space();
    if (pos_ < in_.size() && in_[pos_] == ']') return ++pos_, true;
    for (;;) {
      JsonValue value;
      if (!Value(value)) return false;
      out.items.push_back(std::move(value));
      Space();
      if (pos_ >= in_.size()) return false;
      if (in_[pos_] == ']') return ++pos_, true;
      if (in_[pos_++] != ',') return false;
    }
  }
  // Encodes one code point as UTF-8 in one to four bytes. For example 0xE9 takes the two-byte
  // branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  static void Append(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  bool Hex4(unsigned& code) {
    if (pos_ + 4 > in_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = in_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  // Entered on the opening quote, and leaves the position just after the closing one. Running out
  // of input first is a failure.
  bool String(std::string& out) {
    ++pos_;
    while (pos_ < in_.size()) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (pos_ >= in_.size()) return false;
      const char e = in_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low half with no high half before it is not a character.
            return false;
          }
          Append(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Number(JsonValue& out) {
    const std::size_t start = pos_;
    if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < in_.size() &&
           std::string_view("0123456789.eE+-").find(in_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    // Value sends anything it does not recognise here, so this also rejects stray characters, a
    // lone minus and the "]" after a trailing comma in an array.
    if (pos_ == digits) return false;
    // strtod needs a terminated string, which a view does not promise.
    const std::string text(in_.substr(start, pos_ - start));
    char* end = nullptr;
    out.number = std::strtod(text.c_str(), &end);
    out.type = JsonValue::Type::kNumber;
    // The loop above gathers characters without regard to order; strtod must use them all, so
    // "1-2" fails because it stops after the 1.
    return end == text.c_str() + text.size();
  }

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace json_detail

// The value `text` holds, or nullopt when it is not exactly one JSON value.
inline std::optional<JsonValue> ParseJson(std::string_view text) {
  json_detail::Reader reader(text);
  JsonValue value;
  if (!reader.Value(value) || !reader.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_JSON_VALUE_H_
