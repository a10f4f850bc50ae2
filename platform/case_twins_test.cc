#include "platform/case_twins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CaseTwins, OnlyTheFirstInByteOrderOfEachFoldedNameIsTaken) {
  const struct {
    std::vector<const char*> names;
    std::vector<unsigned char> passed_over;
  } cases[] = {
      {{}, {}},
      {{"head", "tail", "HEAD.COM"}, {0, 0, 0}},
      // Whatever the listing's order, "HEAD" (0x48) comes before "head".
      {{"head", "HEAD"}, {1, 0}},
      {{"HEAD", "head"}, {0, 1}},
      {{"head", "Head", "other", "HEAD", "hEAD"}, {1, 1, 0, 0, 1}},
      {{"a.com", "A.COM", "a.Com", "b.com"}, {1, 0, 1, 0}},
      // Only ASCII letters fold: these are different DOS names.
      {{"caf\xc3\xa9", "CAF\xc3\x89"}, {0, 0}},
      {{"x_1", "X_1", "x-1"}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.empty() ? std::string("none") : std::string(c.names[0]));
    EXPECT_EQ(CaseTwinsPassedOver(c.names), c.passed_over);
  }
}

}  // namespace
