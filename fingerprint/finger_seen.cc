/*
 * Keeps the last series used of each database in a one-line text file and compares series by age.
 * WriteFingerSeen and ReadFingerSeen both take the file's path from FingerSeenPath and the name
 * inside the line from SeenKey, so a change to either leaves existing records unfound or refused.
 * The file name holds only four bytes of the hash, so the full name in the line settles whose
 * record it is. FingerSeriesStart reads the record before it picks a time.
 */
#include "fingerprint/finger_seen.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "config/run_settings.h"
#include "crypto/sha256.h"
#include "fingerprint/finger_format.h"
#include "platform/host_path.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "support/byte_reader.h"
#include "support/hex_text.h"

namespace {

// A record is one short line; anything longer is not one.
const std::size_t kRecordLimit = 64 + 260 + 2;
const char kHex[] = "0123456789abcdef";

// Reads the decimal number at *p up to the blank that ends it, at most
// limit; advances past the blank.
bool Number(const char** p, const char* end, unsigned long long limit, unsigned long long* out) {
  unsigned long long n = 0;
  const char* q = *p;
  for (; q < end && *q >= '0' && *q <= '9'; ++q) {
    const unsigned digit = unsigned(*q - '0');
    // Tested before multiplying, so n never passes limit or wraps: with limit 4294967295 and n
    // 429496729, digit 5 passes, while digit 6 gives 429496728 on the right and is refused.
    if (n > (limit - digit) / 10) return false;
    n = n * 10 + digit;
  }
  // "0" alone passes but "012" does not, so each number has one spelling.
  if (q == *p || q == end || *q != ' ' || (q - *p > 1 && **p == '0')) return false;
  *out = n;
  *p = q + 1;
  return true;
}

int HexValue(char c) {
  // strchr also finds the terminating null, which would make a zero byte count as digit 16.
  const char* at = c ? std::strchr(kHex, c) : nullptr;
  return at ? int(at - kHex) : -1;
}

// What names the database in its record: its full host path, so that one
// DOS name under two drive mappings is two databases; the name as given
// where the host path cannot be had.
std::string SeenKey(const char* database) {
  char full[260];
  return HostFullPath(database, full) ? std::string(full) : std::string(database);
}

}  // namespace

int FingerSeriesOlder(const FingerSeries& now, const FingerSeries& last) {
  if (now.created != last.created) return now.created < last.created ? 1 : 0;
  // Two series of the same time but different salts have no order: neither is older, whatever
  // their generations.
  const bool same = std::memcmp(now.salt, last.salt, FINGER_AUTH_SALT) == 0;
  return same && now.generation < last.generation ? 1 : 0;
}

std::string FingerSeenText(const char* database, const FingerSeries& series) {
  char numbers[48];
  // At most 20 and 10 digits, two blanks and the null: 33 bytes.
  std::snprintf(numbers, sizeof numbers, "%llu %lu ", static_cast<unsigned long long>(series.created),
                static_cast<unsigned long>(series.generation));
  return numbers + HexText(series.salt, sizeof series.salt) + ' ' + database + '\n';
}

int ParseFingerSeen(const char* text, std::size_t size, const char* database, FingerSeries* out) {
  if (!text || !database || size > kRecordLimit) return 0;
  const char* p = text;
  const char* end = text + size;
  unsigned long long created = 0, generation = 0;
  if (!Number(&p, end, ~0ull, &created) || !Number(&p, end, 0xFFFFFFFFull, &generation)) return 0;
  // Filled apart from out, which stays as it was when a later field is refused.
  FingerSeries series;
  series.created = created;
  series.generation = static_cast<uint32_t>(generation);
  // Makes sure of all the salt's digits and the blank after them, so the loop and the test behind
  // it stay inside text.
  if (end - p < 2 * long(FINGER_AUTH_SALT) + 1) return 0;
  for (unsigned i = 0; i < FINGER_AUTH_SALT; ++i, p += 2) {
    const int high = HexValue(p[0]), low = HexValue(p[1]);
    if (high < 0 || low < 0) return 0;
    series.salt[i] = static_cast<unsigned char>(high << 4 | low);
  }
  if (*p++ != ' ') return 0;
  const std::size_t name = std::strlen(database);
  // The length is compared first; it keeps memcmp in bounds and makes end[-1] the byte right after
  // the name.
  if (std::size_t(end - p) != name + 1 || std::memcmp(p, database, name) != 0 || end[-1] != '\n') return 0;
  *out = series;
  return 1;
}

uint64_t FingerSeriesStart(const char* database) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  uint64_t now = us > 0 ? static_cast<uint64_t>(us) : 0;
  FingerSeries last;
  // With the clock at 1000 and 1500 recorded, the result is 1501. The largest value is left out
  // because adding one would wrap to 0.
  if (ReadFingerSeen(database, &last) && last.created >= now && last.created != ~0ull) now = last.created + 1;
  return now;
}

int FingerSeenPath(const char* database, char* out) {
  const std::string key = SeenKey(database);
  Sha256 hash;
  hash.Update(key.data(), key.size());
  unsigned char sum[SHA256_SIZE];
  hash.Final(sum);
  // snprintf returns the length it wanted, so 260 or more means the path was cut.
  const int n =
      std::snprintf(out, 260, "%s%02X%02X%02X%02X.SNG", DatabaseDirectory(), sum[0], sum[1], sum[2], sum[3]);
  return n > 0 && n < 260 ? 1 : 0;
}

int ReadFingerSeen(const char* database, FingerSeries* out) {
  char path[260];
  if (!FingerSeenPath(database, path)) return 0;
  std::FILE* f = PlatformFopen(path, "rb");
  if (!f) return 0;
  // One byte over the limit, so an overlong file is seen as such by ParseFingerSeen instead of
  // being cut to fit.
  char text[kRecordLimit + 1];
  const std::size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  return ParseFingerSeen(text, n, SeenKey(database).c_str(), out);
}

int WriteFingerSeen(const char* database, const FingerSeries& series) {
  char path[260], tmp[260];
  if (!FingerSeenPath(database, path)) return 0;
  const std::string text = FingerSeenText(SeenKey(database).c_str(), series);
  // What a killed run left of its copy; the runs of one database hold its
  // lock while they write its record.
  RemoveMadeBeside(path, "UPD");
  std::FILE* f = CreateTempStreamBeside(path, "UPD", tmp);
  if (!f) return 0;
  bool ok = PlatformFwrite(text.data(), 1, text.size(), f) == text.size();
  // Synced before the rename, so the record's name is not given to unwritten data. The call stands
  // left of && so that sync and close run even after a failed write.
  ok = PlatformFsync(f) == 1 && ok;
  ok = PlatformFclose(f) == 1 && ok;
  ok = ok && PlatformReplace(tmp, path) == 1;
  if (!ok) PlatformRemove(tmp);
  return ok ? 1 : 0;
}

int FingerSeriesOfFile(const char* path, FingerSeries* out) {
  std::FILE* f = PlatformFopen(path, "rb");
  if (!f) return 0;
  unsigned char block[FINGER_AUTH_SIZE];
  const bool read = std::fseek(f, -long(FINGER_AUTH_SIZE), SEEK_END) == 0 &&
                    std::fread(block, 1, sizeof block, f) == sizeof block;
  std::fclose(f);
  // The block is decoded only once it was read whole; read is false for a file shorter than it.
  if (!read || DecodeU32(block) != FP_AUTH || DecodeU16(block + 4) != FINGER_AUTH_DATA) return 0;
  *out = FingerBlockSeries(block);
  return 1;
}
