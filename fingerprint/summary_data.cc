#include "fingerprint/summary_data.h"

#include <cstring>

#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "port/slice.h"
#include "support/byte_reader.h"

namespace {

const unsigned NAME_BUFFER = 260;
// Items are located by 32-bit positions and seeks that take a long; a list
// stops growing before either could overflow.
const uint32_t MAX_LIST_BYTES = 0x7FFFFFFFu;

// Size of an open stream, or -1 when it cannot be had.
long StreamSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}

}  // namespace

SummaryData::SummaryData() : name(nullptr), work(nullptr), position(0), written(0), valid(0), failed(0) {
  char made[NAME_BUFFER];
  work = CreateTempStream("SUM", made);
  if (!work) return;
  if (made[0]) {
    // The platform keeps the name: remember it, to remove the file at the end.
    name = static_cast<char*>(OrvelLocalMalloc(NAME_BUFFER));
    if (!name) {
      PlatformFclose(work);
      work = nullptr;
      PlatformRemove(made);
      return;
    }
    std::strcpy(name, made);
  }
  valid = 1;
}

SummaryData::~SummaryData() {
  if (work) PlatformFclose(work);
  work = nullptr;
  if (name) {
    PlatformRemove(name);
    OrvelLocalFree(name);
    name = nullptr;
  }
}

int SummaryData::AddString(const char* text) {
  unsigned length = 0;
  while (length <= SUMMARY_TEXT_MAX && text[length]) ++length;
  const bool whole = length <= SUMMARY_TEXT_MAX;
  if (!whole) length = SUMMARY_TEXT_MAX;  // longer texts could not be read back
  if (!work || length + 1 > MAX_LIST_BYTES - written) {
    failed = 1;
    return 0;
  }
  std::size_t n = 0;
  if (std::fseek(work, 0, SEEK_END) == 0) {
    const unsigned char zero = 0;
    n = PlatformFwrite(text, 1, length, work);
    if (n == length) n += PlatformFwrite(&zero, 1, 1, work);
  }
  // Flushed at once, so a full disk shows here and not at the end of the run.
  const int flushed = PlatformFflush(work);
  position += uint32_t(n);
  written += uint32_t(n);
  if (!flushed || n != length + 1) {
    failed = 1;
    return 0;
  }
  return whole ? 1 : 0;
}

int SummaryData::AddSectorStruct(const SummarySectorStruct* s) {
  if (!work || SUMMARY_SECTOR_SIZE > MAX_LIST_BYTES - written) {
    failed = 1;
    return 0;
  }
  unsigned char record[SUMMARY_SECTOR_SIZE];
  EncodeU16(record + 0, s->drive);
  EncodeU16(record + 2, s->cylinder);
  EncodeU16(record + 4, s->head);
  EncodeU16(record + 6, s->sector);
  std::size_t n = 0;
  if (std::fseek(work, 0, SEEK_END) == 0) n = PlatformFwrite(record, 1, SUMMARY_SECTOR_SIZE, work);
  const int flushed = PlatformFflush(work);
  position += uint32_t(n);
  written += uint32_t(n);
  if (!flushed || n != SUMMARY_SECTOR_SIZE) {
    failed = 1;
    return 0;
  }
  return 1;
}

int SummaryData::GotoFirst() {
  position = 0;
  return 1;
}

int SummaryData::ReadString(char* out) {
  Slice(SLICE_ENGINE);
  out[0] = 0;
  if (!work) {
    failed = 1;
    return 0;
  }
  unsigned char chunk[SUMMARY_TEXT_MAX + 1];
  std::size_t got = 0;
  const long size = StreamSize(work);
  if (size < 0) {
    failed = 1;
    return 0;
  }
  if (position >= static_cast<unsigned long>(size)) return 0;  // the end of the list
  if (std::fseek(work, static_cast<long>(position), SEEK_SET) == 0) {
    const unsigned long left = static_cast<unsigned long>(size) - position;
    got = std::fread(chunk, 1, left < sizeof chunk ? left : sizeof chunk, work);
  }
  if (got == 0) {
    failed = 1;  // bytes the file holds could not be read
    return 0;
  }
  // A text ends at its zero. Bytes without one (a damaged or partly written
  // item) give at most SUMMARY_TEXT_MAX characters, and the next read goes on
  // after them.
  const void* zero = std::memchr(chunk, 0, got);
  std::size_t length = zero ? std::size_t(static_cast<const unsigned char*>(zero) - chunk) : got;
  if (length > SUMMARY_TEXT_MAX) length = SUMMARY_TEXT_MAX;
  std::memcpy(out, chunk, length);
  out[length] = 0;
  position += uint32_t(length + (zero ? 1 : 0));  // a zero lies within the first 1024 bytes
  return 1;
}

int SummaryData::ReadSectorStruct(SummarySectorStruct* out) {
  if (!work) {
    failed = 1;
    return 0;
  }
  unsigned char record[SUMMARY_SECTOR_SIZE];
  std::size_t got = 0;
  const long size = StreamSize(work);
  if (size < 0) {
    failed = 1;
    return 0;
  }
  if (position >= static_cast<unsigned long>(size)) return 0;
  if (std::fseek(work, static_cast<long>(position), SEEK_SET) == 0)
    got = std::fread(record, 1, SUMMARY_SECTOR_SIZE, work);
  if (got != SUMMARY_SECTOR_SIZE) {
    // A partial record at the end is the trace of a failed append.
    failed = 1;
    return 0;
  }
  out->drive = DecodeU16(record + 0);
  out->cylinder = DecodeU16(record + 2);
  out->head = DecodeU16(record + 4);
  out->sector = DecodeU16(record + 6);
  position += SUMMARY_SECTOR_SIZE;
  return 1;
}

int SummaryData::End() { return position >= written; }
