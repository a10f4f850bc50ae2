/*
 * Turns a password into a key, and uses that key to write or check the MAC block at the end of a
 * database. For writing, a derived key goes to FingerAuthBlock, which hashes the database bytes
 * and the block's head and appends the sum. For checking, FingerAuthKeyOfBlock rebuilds the key
 * from the salt and count in the block, and FingerAuthHolds then hashes the same bytes again. No
 * function here takes the length of the bytes it reads a block from, so the caller must have
 * checked that the block lies wholly inside them.
 */
#include "fingerprint/finger_auth.h"

#include <cstring>

#include "crypto/sha256.h"
#include "support/byte_reader.h"

uint32_t finger_auth_iterations = FINGER_AUTH_DEFAULT_ITERATIONS;
uint32_t finger_auth_max_iterations = FINGER_AUTH_MAX_ITERATIONS;

void FingerAuthDerive(const char* password, const unsigned char* salt, uint32_t iterations,
                      FingerAuthKey* out) {
  // Count and salt stay with the key because FingerAuthHead writes them from there; a later reader
  // needs both to derive the same key.
  out->iterations = iterations;
  std::memcpy(out->salt, salt, FINGER_AUTH_SALT);
  Pbkdf2HmacSha256(password, std::strlen(password), salt, FINGER_AUTH_SALT, iterations, out->key,
                   FINGER_AUTH_MAC);
  out->ready = 1;
}

void FingerAuthDeriveTwo(const char* password, const unsigned char* salt_a, uint32_t iterations_a,
                         FingerAuthKey* a, const unsigned char* salt_b, uint32_t iterations_b,
                         FingerAuthKey* b) {
  a->iterations = iterations_a;
  std::memcpy(a->salt, salt_a, FINGER_AUTH_SALT);
  b->iterations = iterations_b;
  std::memcpy(b->salt, salt_b, FINGER_AUTH_SALT);
  Pbkdf2HmacSha256Two(password, std::strlen(password),
                      Pbkdf2Job{a->salt, FINGER_AUTH_SALT, iterations_a, a->key},
                      Pbkdf2Job{b->salt, FINGER_AUTH_SALT, iterations_b, b->key});
  a->ready = 1;
  b->ready = 1;
}

int FingerAuthKeyOfBlock(const char* password, const unsigned char* bytes, uint32_t auth_pos,
                         FingerAuthKey* out, FingerAuthKey* other) {
  // Cleared first, so that after a refused count FingerAuthHolds answers 0 for this key; other is
  // left untouched then.
  out->ready = 0;
  const uint32_t iterations = DecodeU32(bytes + auth_pos + FINGER_AUTH_ITERATIONS_AT);
  if (iterations == 0 || iterations > finger_auth_max_iterations) return 0;
  if (other) {
    // A copy, because FingerAuthDeriveTwo copies the salt into other, and memcpy must not be given
    // overlapping source and target.
    const FingerAuthKey wanted = *other;
    FingerAuthDeriveTwo(password, bytes + auth_pos + FINGER_AUTH_SALT_AT, iterations, out, wanted.salt,
                        wanted.iterations, other);
  } else {
    FingerAuthDerive(password, bytes + auth_pos + FINGER_AUTH_SALT_AT, iterations, out);
  }
  return 1;
}

namespace {

// Where the MAC of the block at bytes + auth_pos lies: its item's value
// tells the earlier form without a series.
uint32_t MacAt(const unsigned char* bytes, uint32_t auth_pos) {
  return DecodeU16(bytes + auth_pos + 4) == FINGER_AUTH_DATA_UNSERIED ? FINGER_AUTH_MAC_AT_UNSERIED
                                                                      : FINGER_AUTH_MAC_AT;
}

}  // namespace

FingerSeries FingerBlockSeries(const unsigned char* block) {
  FingerSeries series;
  std::memcpy(series.salt, block + FINGER_AUTH_SALT_AT, FINGER_AUTH_SALT);
  if (MacAt(block, 0) == FINGER_AUTH_MAC_AT) {
    const unsigned char* at = block + FINGER_AUTH_CREATED_AT;
    // Low half first, as FingerAuthHead writes it: halves 5 and 1 give 4294967301. Without the
    // cast, the shift by 32 would be undefined on a 32-bit value.
    series.created = DecodeU32(at) | uint64_t(DecodeU32(at + 4)) << 32;
    series.generation = DecodeU32(block + FINGER_AUTH_GENERATION_AT);
  }
  return series;
}

std::string FingerAuthHead(const FingerAuthKey& key, const FingerSeries& series) {
  std::string head;
  FingerPutItem(head, FP_AUTH, FINGER_AUTH_DATA);
  AppendU16(head, FINGER_AUTH_SCHEME);
  AppendU32(head, key.iterations);
  head.append(reinterpret_cast<const char*>(key.salt), FINGER_AUTH_SALT);
  AppendU32(head, static_cast<uint32_t>(series.created));
  AppendU32(head, static_cast<uint32_t>(series.created >> 32));
  AppendU32(head, series.generation);
  return head;
}

std::string FingerAuthBlock(const FingerAuthKey& key, const FingerSeries& series, const unsigned char* bytes,
                            uint32_t size) {
  const std::string head = FingerAuthHead(key, series);
  HmacSha256 mac(key.key, FINGER_AUTH_MAC);
  // Database bytes first, then the head: the order they have in the file, so FingerAuthHolds can
  // hash both as one run up to the MAC.
  mac.Update(bytes, size);
  mac.Update(head.data(), head.size());
  unsigned char sum[FINGER_AUTH_MAC];
  mac.Final(sum);
  return head + std::string(reinterpret_cast<const char*>(sum), FINGER_AUTH_MAC);
}

int FingerAuthHolds(const FingerAuthKey& key, const unsigned char* bytes, uint32_t auth_pos) {
  if (!key.ready) return 0;
  const uint32_t mac_at = auth_pos + MacAt(bytes, auth_pos);
  HmacSha256 mac(key.key, FINGER_AUTH_MAC);
  mac.Update(bytes, mac_at);
  unsigned char sum[FINGER_AUTH_MAC];
  mac.Final(sum);
  // Compared in full whatever differs, so the time says nothing of where.
  unsigned char diff = 0;
  // A differing bit stays set in diff: 0x41 against 0x40 leaves 1, whatever follows.
  for (unsigned i = 0; i < FINGER_AUTH_MAC; ++i) diff |= sum[i] ^ bytes[mac_at + i];
  return diff == 0;
}
