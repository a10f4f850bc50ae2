#include "fingerprint/finger_auth_ahead.h"

#include <gtest/gtest.h>

#include <cstring>

// The key made on the side is the key the block's salt and count give, and
// a second start (or none) leaves no derivation behind.
TEST(FingerAuthKeyAhead, GivesTheKeyOfItsSaltAndCount) {
  const uint32_t saved = finger_auth_iterations;
  finger_auth_iterations = 1000;
  FingerAuthKeyAhead none;
  EXPECT_FALSE(none.Take().ready);

  FingerAuthKeyAhead ahead;
  ASSERT_EQ(ahead.Start("FIRSTPW"), 1);
  ASSERT_EQ(ahead.Start("SECRETPW"), 1);
  const FingerAuthKey& key = ahead.Take();
  ASSERT_TRUE(key.ready);
  EXPECT_EQ(key.iterations, 1000u);
  FingerAuthKey expected;
  FingerAuthDerive("SECRETPW", key.salt, 1000, &expected);
  EXPECT_EQ(std::memcmp(key.key, expected.key, sizeof key.key), 0);
  finger_auth_iterations = saved;
}
