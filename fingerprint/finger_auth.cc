#include "fingerprint/finger_auth.h"

#include <cstring>

#include "crypto/sha256.h"
#include "platform/random_bytes.h"
#include "support/byte_reader.h"

uint32_t finger_auth_iterations = FINGER_AUTH_DEFAULT_ITERATIONS;
uint32_t finger_auth_max_iterations = FINGER_AUTH_MAX_ITERATIONS;

void FingerAuthDerive(const char* password, const unsigned char* salt, uint32_t iterations,
                      FingerAuthKey* out) {
  out->iterations = iterations;
  std::memcpy(out->salt, salt, FINGER_AUTH_SALT);
  Pbkdf2HmacSha256(password, std::strlen(password), salt, FINGER_AUTH_SALT, iterations, out->key,
                   FINGER_AUTH_MAC);
  out->ready = 1;
}

int FingerAuthNewKey(const char* password, FingerAuthKey* out) {
  out->ready = 0;
  unsigned char salt[FINGER_AUTH_SALT];
  if (!PlatformRandomBytes(salt, sizeof salt)) return 0;
  FingerAuthDerive(password, salt, finger_auth_iterations ? finger_auth_iterations : 1, out);
  return 1;
}

int FingerAuthKeyOfBlock(const char* password, const unsigned char* bytes, uint32_t auth_pos,
                         FingerAuthKey* out) {
  out->ready = 0;
  const uint32_t iterations = DecodeU32(bytes + auth_pos + FINGER_AUTH_ITERATIONS_AT);
  if (iterations == 0 || iterations > finger_auth_max_iterations) return 0;
  FingerAuthDerive(password, bytes + auth_pos + FINGER_AUTH_SALT_AT, iterations, out);
  return 1;
}

std::string FingerAuthHead(const FingerAuthKey& key) {
  std::string head;
  FingerPutItem(head, FP_AUTH, FINGER_AUTH_DATA);
  AppendU16(head, FINGER_AUTH_SCHEME);
  AppendU32(head, key.iterations);
  head.append(reinterpret_cast<const char*>(key.salt), FINGER_AUTH_SALT);
  return head;
}

std::string FingerAuthBlock(const FingerAuthKey& key, const unsigned char* bytes, uint32_t size) {
  const std::string head = FingerAuthHead(key);
  HmacSha256 mac(key.key, FINGER_AUTH_MAC);
  mac.Update(bytes, size);
  mac.Update(head.data(), head.size());
  unsigned char sum[FINGER_AUTH_MAC];
  mac.Final(sum);
  return head + std::string(reinterpret_cast<const char*>(sum), FINGER_AUTH_MAC);
}

int FingerAuthHolds(const FingerAuthKey& key, const unsigned char* bytes, uint32_t auth_pos) {
  if (!key.ready) return 0;
  HmacSha256 mac(key.key, FINGER_AUTH_MAC);
  mac.Update(bytes, auth_pos + FINGER_AUTH_MAC_AT);
  unsigned char sum[FINGER_AUTH_MAC];
  mac.Final(sum);
  // Compared in full whatever differs, so the time says nothing of where.
  unsigned char diff = 0;
  for (unsigned i = 0; i < FINGER_AUTH_MAC; ++i) diff |= sum[i] ^ bytes[auth_pos + FINGER_AUTH_MAC_AT + i];
  return diff == 0;
}
