// The authentication block checked independently of our own crypto code:
// the key by the reference PBKDF2, the MAC by its HMAC
// (tests/support/crypto_reference.h).
#pragma once

#include <cstring>
#include <string>

#include "fingerprint/finger_format.h"
#include "support/byte_reader.h"
#include "tests/support/crypto_reference.h"

namespace finger_testing {

// Whether bytes end in an item FP_AUTH of the block's size.
inline bool HasSeal(const std::string& bytes) {
  if (bytes.size() < FINGER_MARK_SIZE + FINGER_AUTH_SIZE) return false;
  const unsigned char* at =
      reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - FINGER_AUTH_SIZE;
  return DecodeU32(at) == FP_AUTH && DecodeU16(at + 4) == FINGER_AUTH_DATA;
}

// bytes end in a block whose MAC holds under password.
inline bool SealHolds(const std::string& bytes, const std::string& password) {
  if (!HasSeal(bytes)) return false;
  const size_t block = bytes.size() - FINGER_AUTH_SIZE;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (DecodeU16(b + block + FINGER_ITEM_SIZE) != FINGER_AUTH_SCHEME) return false;
  const uint32_t iterations = DecodeU32(b + block + FINGER_AUTH_ITERATIONS_AT);
  unsigned char key[32];
  if (!crypto_reference::Pbkdf2(password.data(), password.size(), b + block + FINGER_AUTH_SALT_AT,
                                FINGER_AUTH_SALT, iterations, key, 32))
    return false;
  unsigned char mac[32];
  if (!crypto_reference::HmacSha256(key, 32, b, block + FINGER_AUTH_MAC_AT, mac)) return false;
  return std::memcmp(mac, b + block + FINGER_AUTH_MAC_AT, 32) == 0;
}

// The bytes without a trailing block.
inline std::string Unsealed(const std::string& bytes) {
  return HasSeal(bytes) ? bytes.substr(0, bytes.size() - FINGER_AUTH_SIZE) : bytes;
}

}  // namespace finger_testing
