/*
 * Checks PlatReadableBytes against a table of cases: null and small-number addresses, a static
 * text, a zero length, and spans that start short of, at, or a page before a page that GuardedPage
 * keeps unreadable. Each failing case is named by its `what` text.
 */
#include "platform/readable_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/base/guarded_page.h"

namespace {

TEST(ReadableMemoryTest, CountsTheBytesUpToTheFirstUnreadableOne) {
  GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  static const char kText[] = "a text";
  struct Case {
    const char* what;
    const void* address;
    size_t wanted;
    size_t readable;
  };
  const Case cases[] = {
      {"null", nullptr, 5, 0},
      {"a small number", reinterpret_cast<const void*>(uintptr_t{7}), 5, 0},
      {"a text", kText, 5, 5},
      {"nothing wanted", kText, 0, 0},
      {"three bytes before a page that cannot be read", guarded.Before(3), 5, 3},
      {"a whole page", guarded.Before(guarded.page()), guarded.page(), guarded.page()},
      {"the page that cannot be read", guarded.Before(0), 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlatReadableBytes(c.address, c.wanted), c.readable) << c.what;
}

}  // namespace
