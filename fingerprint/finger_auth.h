// The authentication block of the fingerprint database: a keyed MAC of every
// byte before it, so that a database changed by anyone without the password
// (stored settings, start points, extension list, any record) is told from
// one that is as it was written. The key is PBKDF2-HMAC-SHA-256 of the run's
// prepared password (with "/NOPSW" the setting's key) over a random salt
// stored in the block; the MAC is HMAC-SHA-256. The block also carries the
// database's series, so that an older authentic database put back in place
// of a newer one can be told (fingerprint/finger_seen.h). Layout:
// finger_format.h.
#pragma once

#include <cstdint>
#include <string>

#include "fingerprint/finger_format.h"

// PBKDF2 iterations of the blocks this process writes. The count is stored
// in each block, so a reader takes it from there; tests lower it.
extern uint32_t finger_auth_iterations;
const uint32_t FINGER_AUTH_DEFAULT_ITERATIONS = 200000;
// A stored count above this is never run (it would make opening take
// minutes): such a block cannot hold. The fuzz target lowers it.
const uint32_t FINGER_AUTH_MAX_ITERATIONS = 10000000;
extern uint32_t finger_auth_max_iterations;

struct FingerAuthKey {
  int ready = 0;
  uint32_t iterations = 0;
  unsigned char salt[FINGER_AUTH_SALT] = {0};
  unsigned char key[FINGER_AUTH_MAC] = {0};
};

// Where a database stands in its series. A database without a block, or
// with one of the earlier form, is generation 0 of a series begun at time 0.
struct FingerSeries {
  uint64_t created = 0;     // when the create run that began the series ran (us since 1970, UTC)
  uint32_t generation = 0;  // 1 from that run, one more with every update
  unsigned char salt[FINGER_AUTH_SALT] = {0};  // of the series' blocks: tells two series apart
};
// The series of the block whose FP_AUTH item starts at block (a block of
// either form, as CheckLayout found it).
FingerSeries FingerBlockSeries(const unsigned char* block);

// The key for password over salt with iterations.
void FingerAuthDerive(const char* password, const unsigned char* salt, uint32_t iterations,
                      FingerAuthKey* out);
// Two keys for one password, each over its own salt with its own count,
// derived side by side (in little more time than one).
void FingerAuthDeriveTwo(const char* password, const unsigned char* salt_a, uint32_t iterations_a,
                         FingerAuthKey* a, const unsigned char* salt_b, uint32_t iterations_b,
                         FingerAuthKey* b);
// The key the block at bytes + auth_pos was made with, for password (its
// stored salt and count); 0 when the stored count is out of range. With
// other, whose salt and iterations are set, that key is derived beside it
// (other->ready then set too).
int FingerAuthKeyOfBlock(const char* password, const unsigned char* bytes, uint32_t auth_pos,
                         FingerAuthKey* out, FingerAuthKey* other = nullptr);
// The whole block (FINGER_AUTH_SIZE bytes) for a database whose bytes up to
// and including FP_END are the `size` bytes at bytes, at the series'
// created time and generation (the salt is the key's).
std::string FingerAuthBlock(const FingerAuthKey& key, const FingerSeries& series, const unsigned char* bytes,
                            uint32_t size);
// 1 when the block at bytes + auth_pos holds the MAC, under key, of every
// byte before its MAC.
int FingerAuthHolds(const FingerAuthKey& key, const unsigned char* bytes, uint32_t auth_pos);
// The bytes of a block's item head, scheme, count, salt and series under
// key: what is hashed after the database's own bytes and before the MAC.
std::string FingerAuthHead(const FingerAuthKey& key, const FingerSeries& series);
