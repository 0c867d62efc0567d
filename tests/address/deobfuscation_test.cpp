#include "address/deobfuscation.h"

#include <gtest/gtest.h>

#include <string>

#include "app/text.h"

namespace plk {
namespace {

struct Case {
  const char* line;
  const char* expected;  // null: the line stays as it is
};

TEST(Deobfuscate, WrittenOutSignsBecomeOneAddress) {
  const Case cases[] = {
      {"john (at) example (dot) org", "john@example.org"},
      {"john [at] example [dot] org", "john@example.org"},
      {"john at example dot org", "john@example.org"},
      {"john AT example DOT org", "john@example.org"},
      {"john{at}example{dot}org", "john@example.org"},
      {"john ( at ) example ( DOT ) co [dot] uk", "john@example.co.uk"},
      {"John (at) example.org", "John@example.org"},
      {"john@example,com", "john@example.com"},
      {"john@example .com", "john@example.com"},
      {"John Smith <john (at) example (dot) org>", "John Smith <john@example.org>"},
      {"John Smith john at example dot org", "John Smith john@example.org"},
      // A bracketed form is the at sign even where the bare word also stands.
      {"Kate at Home <kate (at) example.org>", "Kate at Home <kate@example.org>"},
      // One bare "at" gives an address; the other ("Kate at Home") does not.
      {"Kate at Home kate at example dot org", "Kate at Home kate@example.org"},
  };
  for (const Case& c : cases) {
    std::u16string line = Utf8ToUtf16(c.line);
    EXPECT_TRUE(Deobfuscate(line)) << c.line;
    EXPECT_EQ(Utf16ToUtf8(line), c.expected) << c.line;
  }
}

TEST(Deobfuscate, LinesThatMustNotChange) {
  const char* const lines[] = {
      "Kate at Home <kate@example.org>",  // the word "at" in a name
      "john@example.org",
      "john@example.org, mary@example.org",
      "jürgen@bücher.de",
      "jürgen (at) bücher (dot) de",  // the address would be cut from a word
      "meeting at noon",              // no address comes of it
      "Kate at Home",
      "john at example dot org and mary at example dot org",  // two ways: neither
      "john (at) example (dot) org (at) example.net",         // two at signs
      "john@example,com,org",                                 // no top-level domain after the comma
      "john@example.org,com",                                 // the domain has its dot already
      "john@example, mary",  // a comma and a blank separate entries
      "john(at)",
      "(at)example.org",
      "",
      " at ",
      "at",
  };
  for (const char* text : lines) {
    std::u16string line = Utf8ToUtf16(text);
    EXPECT_FALSE(Deobfuscate(line)) << text;
    EXPECT_EQ(Utf16ToUtf8(line), text);
  }
}

}  // namespace
}  // namespace plk
