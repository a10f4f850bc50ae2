// The strong digest of a recorded file or sector: a keyed SHA-256 of every
// byte, which no change keeps without the key (the 32-bit signature is
// linear in the bytes it samples), with the file's attributes beside it.
// The entries live in the fingerprint database's section after FP_END
// (layout: finger_format.h). The reading threads hash the content without
// the key (ContentDigest); the key is applied to that hash when the entry is
// made or compared (StrongSeal), so that the key's derivation runs beside
// the walk instead of before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/sha256.h"
#include "fingerprint/finger_auth.h"

enum STRONG_ATTR_KIND : uint8_t {
  STRONG_ATTR_NONE = 0,   // not known
  STRONG_ATTR_POSIX = 1,  // mode (with setuid, setgid and sticky), owner and group
  STRONG_ATTR_DOS = 2,    // read-only (1), hidden (2) and system (4) in the mode
};

const uint32_t STRONG_NO_ID = 0xFFFFFFFFu;

struct StrongAttributes {
  uint8_t kind = STRONG_ATTR_NONE;
  uint32_t mode = 0;
  uint32_t owner = STRONG_NO_ID;
  uint32_t group = STRONG_NO_ID;
};

struct StrongEntry {
  bool has_digest = false;
  unsigned char digest[SHA256_SIZE] = {0};
  StrongAttributes attributes;
};

// SHA-256 of the bytes given and then of their number as a 64-bit
// little-endian value.
class ContentDigest {
 public:
  void Add(const void* data, std::size_t n) {
    sha_.Update(data, n);
    length_ += n;
  }
  // a.Add(a_data, n) and b.Add(b_data, n) for n = blocks * 64 bytes, the two
  // hashed side by side (crypto/sha256.h).
  static void AddBlocksPair(ContentDigest& a, const unsigned char* a_data, ContentDigest& b,
                            const unsigned char* b_data, std::size_t blocks) {
    Sha256::UpdateBlocksPair(a.sha_, a_data, b.sha_, b_data, blocks);
    a.length_ += blocks * SHA256_BLOCK;
    b.length_ += blocks * SHA256_BLOCK;
  }
  // The digest; Reset before the next content.
  void Finish(unsigned char out[SHA256_SIZE]);
  void Reset() {
    sha_.Reset();
    length_ = 0;
  }

 private:
  Sha256 sha_;
  uint64_t length_ = 0;
};

void ContentDigestOf(const unsigned char* data, std::size_t n, unsigned char out[SHA256_SIZE]);

// The stored digest: HMAC-SHA-256 under key of a content digest.
void StrongSeal(const FingerAuthKey& key, const unsigned char content[SHA256_SIZE],
                unsigned char out[SHA256_SIZE]);
// StrongSeal under one key for many digests: the key's HMAC blocks are
// hashed once, not for every digest.
class StrongSealer {
 public:
  StrongSealer() : mac_(nullptr, 0) {}
  explicit StrongSealer(const FingerAuthKey& key) : mac_(key.key, sizeof key.key) {}
  void Seal(const unsigned char content[SHA256_SIZE], unsigned char out[SHA256_SIZE]) const {
    HmacSha256 mac = mac_;
    mac.Update(content, SHA256_SIZE);
    mac.Final(out);
  }

 private:
  HmacSha256 mac_;
};
// Whether two digests are equal, compared in full whatever differs.
bool SameDigest(const unsigned char a[SHA256_SIZE], const unsigned char b[SHA256_SIZE]);

// The file's attributes as the platform gives them (the archive bit, which
// every backup changes, left out); kind NONE when they cannot be had.
StrongAttributes StrongAttributesOf(const char* path);
bool SameAttributes(const StrongAttributes& a, const StrongAttributes& b);
// Gives the file the recorded attributes; 1 when they are now as recorded.
int RestoreAttributes(const char* path, const StrongAttributes& recorded);
// "mode 100755 owner 0 group 0", "read-only hidden", "none", for a report line.
std::string AttributesText(const StrongAttributes& a);

// The line of a changed-attributes finding: the path, then
// "  (attributes: OLD, now NEW)"; and the path back from such a line (the
// line itself when it is not one).
std::string AttributesLine(const char* path, const StrongAttributes& recorded, const StrongAttributes& now);
std::string AttributesLinePath(const char* line);

class FingerContent;
// The strong section of old (which has one) as it becomes when a record
// update changes `section` (0 sectors, 1 files, 2 hidden) by `kind`
// (FINGER_CHANGE_KIND) at `record`: the new record's entry (48 bytes) put
// first or written over the sector's, or the removed record's taken out.
// False when the change cannot be followed.
bool StrongSectionAfter(const FingerContent& old, int section, int kind, uint32_t record,
                        const std::string& entry, std::string* out);

// The 48 bytes of an entry, and an entry from them.
std::string StrongEntryBytes(const StrongEntry& e);
StrongEntry StrongEntryFrom(const unsigned char* p);
// The section's start item and head (FINGER_STRONG_HEAD bytes) for key and
// the number of entries of each kind; and its end item.
std::string StrongHead(const FingerAuthKey& key, uint32_t sectors, uint32_t files);
std::string StrongEnd();
