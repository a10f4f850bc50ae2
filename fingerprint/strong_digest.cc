/*
 * Hashes content with its length, compares digests, and seals a digest under a key. It also reads
 * a file's mode and ownership into one record that can be compared, put back on a file, or printed
 * as text. StrongEntryBytes and StrongEntryFrom write and read the same fixed layout, so their
 * offsets must change together. StrongHead and StrongEnd build the items for the start and end of
 * that data.
 */
#include "fingerprint/strong_digest.h"

#include <cstdio>
#include <cstring>

#include "fingerprint/finger_format.h"
#include "platform/file_ownership.h"
#include "support/byte_reader.h"

namespace {

const uint32_t kDosKept = 1 | 2 | 4;  // read-only, hidden, system
const uint8_t kHasDigest = 1;

}  // namespace

// Appends length_ as eight bytes, lowest first, whatever the machine's byte order: 258 goes in as
// 2, 1 and six zeros. The result therefore differs from a plain SHA-256 of the content.
void ContentDigest::Finish(unsigned char out[SHA256_SIZE]) {
  unsigned char n[8];
  for (int i = 0; i < 8; ++i) n[i] = static_cast<unsigned char>(length_ >> (8 * i));
  sha_.Update(n, sizeof n);
  sha_.Final(out);
}

void ContentDigestOf(const unsigned char* data, std::size_t n, unsigned char out[SHA256_SIZE]) {
  ContentDigest d;
  d.Add(data, n);
  d.Finish(out);
}

void StrongSeal(const FingerAuthKey& key, const unsigned char content[SHA256_SIZE],
                unsigned char out[SHA256_SIZE]) {
  StrongSealer(key).Seal(content, out);
}

// Gathers the differences of all the bytes before testing, so the time taken does not show where
// the first mismatch lies.
bool SameDigest(const unsigned char a[SHA256_SIZE], const unsigned char b[SHA256_SIZE]) {
  unsigned char diff = 0;
  for (unsigned i = 0; i < SHA256_SIZE; ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

StrongAttributes StrongAttributesOf(const char* path) {
  StrongAttributes a;
  FileOwnership o;
  if (!GetFileOwnership(path, &o)) return a;
  // Windows knows no owner here: its mode holds the file's attributes.
  if (o.owner >= 0) {
    a.kind = STRONG_ATTR_POSIX;
    a.mode = o.mode;
    a.owner = static_cast<uint32_t>(o.owner);
    // A negative group becomes STRONG_NO_ID, which RestoreAttributes turns back into -1.
    a.group = o.group >= 0 ? static_cast<uint32_t>(o.group) : STRONG_NO_ID;
  } else {
    a.kind = STRONG_ATTR_DOS;
    // Other bits are dropped so that they never count as a change: mode 33 is kept as 1.
    a.mode = o.mode & kDosKept;
  }
  return a;
}

bool SameAttributes(const StrongAttributes& a, const StrongAttributes& b) {
  return a.kind == b.kind && a.mode == b.mode && a.owner == b.owner && a.group == b.group;
}

// Success is judged by reading the attributes back, not by what SetFileOwnership reports. Gives 0
// when nothing was recorded or the file's present state cannot be read.
int RestoreAttributes(const char* path, const StrongAttributes& recorded) {
  FileOwnership now;
  if (recorded.kind == STRONG_ATTR_NONE || !GetFileOwnership(path, &now)) return 0;
  FileOwnership o = now;
  if (recorded.kind == STRONG_ATTR_POSIX) {
    o.mode = recorded.mode;
    o.owner = recorded.owner == STRONG_NO_ID ? -1 : long(recorded.owner);
    o.group = recorded.group == STRONG_NO_ID ? -1 : long(recorded.group);
  } else {
    // For example, now 33 and recorded 2 give 32 | 2 = 34.
    o.mode = (now.mode & ~kDosKept) | (recorded.mode & kDosKept);  // the archive bit stays
  }
  SetFileOwnership(path, o);
  return SameAttributes(StrongAttributesOf(path), recorded) ? 1 : 0;
}

std::string AttributesText(const StrongAttributes& a) {
  char text[80];
  if (a.kind == STRONG_ATTR_POSIX) {
    std::snprintf(text, sizeof text, "mode %04o owner %ld group %ld", unsigned(a.mode),
                  a.owner == STRONG_NO_ID ? -1L : long(a.owner),
                  a.group == STRONG_NO_ID ? -1L : long(a.group));
    return text;
  }
  if (a.kind == STRONG_ATTR_DOS) {
    std::string s;
    if (a.mode & 1) s += "read-only ";
    if (a.mode & 2) s += "hidden ";
    if (a.mode & 4) s += "system ";
    if (s.empty()) return "normal";
    // Each word added a trailing space; mode 3 ends as "read-only hidden".
    s.pop_back();
    return s;
  }
  return "none";
}

namespace {
const char kLineMark[] = "  (attributes: ";
}  // namespace

std::string AttributesLine(const char* path, const StrongAttributes& recorded, const StrongAttributes& now) {
  return std::string(path) + kLineMark + AttributesText(recorded) + ", now " + AttributesText(now) + ")";
}

std::string AttributesLinePath(const char* line) {
  const std::string text = line;
  // Searching from the end keeps a path whole even if it contains the mark itself. A line without
  // the mark comes back unchanged.
  const std::size_t at = text.rfind(kLineMark);
  return at == std::string::npos ? text : text.substr(0, at);
}

std::string StrongEntryBytes(const StrongEntry& e) {
  // Zero filling gives bytes 2 and 3, and the digest's place when there is none, a fixed value.
  unsigned char b[FINGER_STRONG_ENTRY] = {0};
  b[0] = e.has_digest ? kHasDigest : 0;
  b[1] = e.attributes.kind;
  EncodeU32(b + 4, e.attributes.mode);
  EncodeU32(b + 8, e.attributes.owner);
  EncodeU32(b + 12, e.attributes.group);
  if (e.has_digest) std::memcpy(b + FINGER_STRONG_DIGEST_AT, e.digest, SHA256_SIZE);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Reads FINGER_STRONG_ENTRY bytes at p. The digest is copied even when the flag is clear, so
// has_digest must be tested before using it.
StrongEntry StrongEntryFrom(const unsigned char* p) {
  StrongEntry e;
  e.has_digest = (p[0] & kHasDigest) != 0;
  e.attributes.kind = p[1];
  e.attributes.mode = DecodeU32(p + 4);
  e.attributes.owner = DecodeU32(p + 8);
  e.attributes.group = DecodeU32(p + 12);
  std::memcpy(e.digest, p + FINGER_STRONG_DIGEST_AT, SHA256_SIZE);
  return e;
}

// Stores the key's iterations and salt, then the two counts; a reader depends on this field order.
std::string StrongHead(const FingerAuthKey& key, uint32_t sectors, uint32_t files) {
  std::string head;
  FingerPutItem(head, FP_STRONG, FINGER_STRONG_DATA);
  AppendU16(head, FINGER_STRONG_SCHEME);
  AppendU32(head, key.iterations);
  head.append(reinterpret_cast<const char*>(key.salt), FINGER_AUTH_SALT);
  AppendU32(head, sectors);
  AppendU32(head, files);
  return head;
}

std::string StrongEnd() {
  std::string end;
  FingerPutItem(end, FP_STRONG_END, 0);
  return end;
}
