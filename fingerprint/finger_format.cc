/*
 * Holds the byte-level rules of the database: recognizing a file by its first bytes, computing the
 * password check value, and encoding records. The record encoders build on FingerPutItem and
 * return finished bytes without touching a file. The only changeable state is the size limit,
 * shared by the whole process.
 */
#include "fingerprint/finger_format.h"

#include <cstring>

#include "support/byte_reader.h"

// Listed as characters because a literal of 32 characters would bring a zero that does not fit the
// array.
const char finger_mark[FINGER_MARK_SIZE] = {'S', 'e', 'n', 't', 'r', 'i', 'n', 'e', ' ', 'I', 'I',
                                            ' ', '-', ' ', 'f', 'i', 'n', 'g', 'e', 'r', 'p', 'r',
                                            'i', 'n', 't', ' ', 'f', 'i', 'l', 'e', '.', 0x1A};

namespace {

const unsigned long kDefaultMaxFileSize = 512UL * 1024 * 1024;
unsigned long max_file_size = kDefaultMaxFileSize;

// The length is tested first, so memcmp never reads past a short file.
bool StartsWith(const unsigned char* bytes, uint32_t size, const char* text) {
  const size_t n = std::strlen(text);
  return size >= n && std::memcmp(bytes, text, n) == 0;
}

}  // namespace

unsigned long FingerMaxFileSize() { return max_file_size; }

void SetFingerMaxFileSizeForTests(unsigned long size) { max_file_size = size ? size : kDefaultMaxFileSize; }

// An old-format file may be shorter than the mark: the 11 bytes "PARTITION:1" are enough.
FINGER_STATUS FingerJudgeMark(const unsigned char* bytes, uint32_t size) {
  if (size >= FINGER_MARK_SIZE && std::memcmp(bytes, finger_mark, FINGER_MARK_SIZE) == 0)
    return FINGER_USABLE;
  if (StartsWith(bytes, size, "PARTITION:1") || StartsWith(bytes, size, "BOOT:") ||
      (size >= 4 && std::memcmp(bytes + 1, ":\\ ", 3) == 0))
    return FINGER_OLD_FORMAT;
  return FINGER_NOT_DATABASE;
}

unsigned short FingerPasswordCheck(const char* password) {
  unsigned short sum = 0;
  for (unsigned i = 0; password[i] != 0; ++i) {
    // Whether plain char is signed depends on the platform; the cast keeps the value the same
    // everywhere.
    const signed char c = static_cast<signed char>(password[i]);
    sum = static_cast<unsigned short>(sum + i * static_cast<unsigned>(static_cast<int>(c)));
  }
  return sum;
}

void FingerPutItem(std::string& out, uint32_t tag, uint16_t value) {
  AppendU32(out, tag);
  AppendU16(out, value);
}

std::string FingerFileRecord(const char* name, uint32_t size, uint32_t signature) {
  // Counts the zero, which append then copies too. A name of at most 259 characters keeps the
  // casts from truncating.
  const uint16_t n = static_cast<uint16_t>(std::strlen(name) + 1);
  std::string r;
  r.reserve(n + 38u);
  // For "A.COM" n is 6, giving a body of 38 and a record of 44.
  FingerPutItem(r, FP_FILE, static_cast<uint16_t>(n + 32));
  FingerPutItem(r, FP_FILE_NAME, n);
  r.append(name, n);
  FingerPutItem(r, FP_FILE_SIZE, 4);
  AppendU32(r, size);
  FingerPutItem(r, FP_SIGNATURE, 4);
  AppendU32(r, signature);
  FingerPutItem(r, FP_FILE_END, 0);
  return r;
}

std::string FingerHiddenRecord(const char* name) {
  const uint16_t n = static_cast<uint16_t>(std::strlen(name) + 1);
  std::string r;
  // The 12 covers the name's item and the end item.
  FingerPutItem(r, FP_HIDDEN_ENTRY, static_cast<uint16_t>(n + 12));
  FingerPutItem(r, FP_HIDDEN_NAME, n);
  r.append(name, n);
  FingerPutItem(r, FP_HIDDEN_END, 0);
  return r;
}

// The body is 14 bytes of address, 10 of signature and 6 of end item.
std::string FingerSectorBody(uint16_t drive, uint16_t cylinder, uint16_t head, uint16_t sector,
                             uint32_t signature) {
  std::string r;
  FingerPutItem(r, FP_SECTOR_ADDRESS, 8);
  AppendU16(r, drive);
  AppendU16(r, cylinder);
  AppendU16(r, head);
  AppendU16(r, sector);
  FingerPutItem(r, FP_SIGNATURE, 4);
  AppendU32(r, signature);
  FingerPutItem(r, FP_SECTOR_END, 0);
  return r;
}
