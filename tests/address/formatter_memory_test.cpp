// FormatLine when memory runs out. This test program's operator new fails
// every allocation above 1 KB while a test asks it to (on that test's thread
// only); otherwise it is malloc, as usual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "address/formatter.h"
#include "address/parser.h"

namespace {
thread_local bool g_fail_large_allocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (g_fail_large_allocations && size > 1024) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace plk {
namespace {

// A line whose formatted text does not fit the formatter's own buffer must
// not come back as "does not fit its line" (false), which every action takes
// for an invalid line and drops: the failure goes to the job as
// std::bad_alloc. With memory the same line formats as usual.
TEST(FormatLineMemory, LongLineWithoutMemoryThrowsInsteadOfFailing) {
  const std::u16string name(900, u'n');
  const std::u16string line = name + u" <someone@example.org>";
  AddressLine record;
  ASSERT_TRUE(ParseLine(line, record, nullptr));
  std::u16string out;
  out.reserve(4);
  g_fail_large_allocations = true;
  bool threw = false;
  try {
    FormatLine(record, line, out);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  g_fail_large_allocations = false;
  EXPECT_TRUE(threw);
  ASSERT_TRUE(FormatLine(record, line, out));
  EXPECT_EQ(out, line);
}

}  // namespace
}  // namespace plk
