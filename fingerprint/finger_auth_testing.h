// The authentication block checked independently of our own crypto code:
// the key by the reference PBKDF2, the MAC by its HMAC
// (tests/support/crypto_reference.h). Both forms of the block: with the
// series, as this program writes it, and the earlier one without.
#pragma once

#include <cstring>
#include <string>

#include "fingerprint/finger_format.h"
#include "support/byte_reader.h"
#include "tests/support/crypto_reference.h"

namespace finger_testing {

// The size of the FP_AUTH item bytes end in (either form), or 0.
inline size_t SealSize(const std::string& bytes) {
  for (unsigned data : {FINGER_AUTH_DATA, FINGER_AUTH_DATA_UNSERIED}) {
    const size_t whole = FINGER_ITEM_SIZE + data;
    if (bytes.size() < FINGER_MARK_SIZE + whole) continue;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - whole;
    if (DecodeU32(at) == FP_AUTH && DecodeU16(at + 4) == data) return whole;
  }
  return 0;
}

// Whether bytes end in an item FP_AUTH of the block's size.
inline bool HasSeal(const std::string& bytes) { return SealSize(bytes) != 0; }

// bytes end in a block whose MAC holds under password.
inline bool SealHolds(const std::string& bytes, const std::string& password) {
  const size_t whole = SealSize(bytes);
  if (!whole) return false;
  const size_t block = bytes.size() - whole;
  const size_t mac_at = block + whole - 32;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (DecodeU16(b + block + FINGER_ITEM_SIZE) != FINGER_AUTH_SCHEME) return false;
  const uint32_t iterations = DecodeU32(b + block + FINGER_AUTH_ITERATIONS_AT);
  unsigned char key[32];
  if (!crypto_reference::Pbkdf2(password.data(), password.size(), b + block + FINGER_AUTH_SALT_AT,
                                FINGER_AUTH_SALT, iterations, key, 32))
    return false;
  unsigned char mac[32];
  if (!crypto_reference::HmacSha256(key, 32, b, mac_at, mac)) return false;
  return std::memcmp(mac, b + mac_at, 32) == 0;
}

// The bytes without a trailing block.
inline std::string Unsealed(const std::string& bytes) {
  return bytes.substr(0, bytes.size() - SealSize(bytes));
}

// bytes (without a block) sealed with a block of the earlier form, as
// earlier writers made it: item, scheme 1, count, salt, MAC.
inline std::string SealedUnseried(const std::string& bytes, const std::string& password,
                                  const std::string& salt, uint32_t iterations) {
  std::string out = bytes;
  out += std::string("\x1e\x00\x00\x00\x36\x00\x01\x00", 8);
  for (int i = 0; i < 4; ++i) out += char((iterations >> (8 * i)) & 0xFF);
  out += salt;
  unsigned char key[32];
  crypto_reference::Pbkdf2(password.data(), password.size(),
                           reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), iterations, key,
                           32);
  unsigned char mac[32];
  crypto_reference::HmacSha256(key, 32, reinterpret_cast<const unsigned char*>(out.data()), out.size(), mac);
  return out + std::string(reinterpret_cast<const char*>(mac), 32);
}

}  // namespace finger_testing
