/*
 * Runs DosPathParts over a table of paths and compares whole vectors, so order and count matter
 * too; the row with "..." and ".x" shows that other names starting with a dot are kept.
 */
#include "platform/dos_path_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DosPathPartsTest, ComponentsWithDotsResolvedAndClampedAtTheRoot) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"\\", {}},
      {"\\\\//", {}},
      {"DOS", {"DOS"}},
      {"\\DOS\\X.COM", {"DOS", "X.COM"}},
      {"/DOS//X.COM/", {"DOS", "X.COM"}},
      {"\\DOS\\.\\UTIL\\..\\X.COM", {"DOS", "X.COM"}},
      {"\\..\\..\\X", {"X"}},
      {"A\\..", {}},
      {"...\\.x", {"...", ".x"}},
      {"Program Files\\Long name.txt", {"Program Files", "Long name.txt"}},
  };
  for (const Case& c : cases) {
    // Puts the input path into a failure's message.
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(DosPathParts(c.path), c.parts);
  }
}

}  // namespace
