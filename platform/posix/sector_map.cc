/*
 * Finds the image or device that stands for a BIOS drive number in SENTRINE_DISKS, a list of
 * key=path entries separated by semicolons. FindSectorDrive walks the list, ParseKey reads the
 * drive and optional geometry from each key, and a hard disk without a geometry has it inferred
 * from its sectors. SectorOffset then turns cylinder, head and sector into a byte offset using
 * that geometry.
 */
#include "platform/posix/sector_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/disk_geometry.h"
#include "platform/posix/dos_path.h"

namespace {

// A whole unsigned number in [lo, hi] from [p, end); base 0 allows 0x.
bool Number(const std::string& text, unsigned long lo, unsigned long hi, unsigned long* out) {
  // strtoul would accept a sign and wrap "-1" to a huge value. Base 0 also reads a leading 0 as
  // octal: "010" is 8.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* stop = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &stop, 0);
  if (!stop || *stop || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseKey(const std::string& key, unsigned long* drive, SectorDrive* d, bool* geometry_given) {
  std::string fields[4];
  int count = 0;
  std::string::size_type start = 0;
  for (;;) {
    if (count == 4) return false;
    std::string::size_type comma = key.find(',', start);
    fields[count++] = key.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Heads without sectors are refused: a key has one, three or four fields, such as "0x80,16,63".
  if (count == 2) return false;
  if (!Number(fields[0], 0, 255, drive)) return false;
  const bool floppy = *drive == 0 || *drive == 1;
  d->heads = floppy ? 2 : 255;
  d->sectors = floppy ? 18 : 63;
  d->bytes = 512;
  unsigned long v;
  *geometry_given = count >= 3;
  if (count >= 3) {
    if (!Number(fields[1], 1, 256, &v)) return false;
    d->heads = static_cast<unsigned>(v);
    if (!Number(fields[2], 1, 255, &v)) return false;
    d->sectors = static_cast<unsigned>(v);
  }
  if (count == 4) {
    // v & (v - 1) is zero only for powers of two: 1024 passes, 1000 leaves 992 and is refused.
    if (!Number(fields[3], 128, 2048, &v) || (v & (v - 1)) != 0) return false;
    d->bytes = static_cast<unsigned>(v);
  }
  return true;
}

bool ReadSector(void* context, uint64_t lba, unsigned char* sector) {
  const int fd = *static_cast<int*>(context);
  ssize_t done;
  do {
    done = pread(fd, sector, kGeometrySectorBytes, static_cast<off_t>(lba * kGeometrySectorBytes));
  } while (done < 0 && errno == EINTR);
  // A short read, as at the end of the image, counts as failure.
  return done == static_cast<ssize_t>(kGeometrySectorBytes);
}

// A hard disk mapped without a geometry has the one its first sectors tell;
// one that cannot be read keeps 255 x 63 (its transfers fail anyway).
void InferGeometry(SectorDrive* d) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
  int fd = open(d->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  const GeometryAnswer answer = InferDiskGeometryFrom(ReadSector, &fd);
  d->heads = answer.geometry.heads;
  d->sectors = answer.geometry.sectors;
  close(fd);
}

}  // namespace

bool FindSectorDrive(unsigned char drive, SectorDrive* out) {
  const char* mapping = std::getenv("SENTRINE_DISKS");
  if (!mapping) return false;
  const char* p = mapping;
  while (*p) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    std::string entry(p, end);
    p = *end ? end + 1 : end;
    std::string::size_type eq = entry.find('=');
    if (eq == std::string::npos) continue;
    unsigned long number;
    SectorDrive d;
    bool geometry_given = false;
    // A malformed key is skipped like another drive's, so it does not hide later entries.
    if (!ParseKey(entry.substr(0, eq), &number, &d, &geometry_given) || number != drive) continue;
    std::string path = entry.substr(eq + 1);
    // The first entry for the drive decides: if its path is unusable, later ones are not tried.
    if (path.empty() || !DosPathToNative(path.c_str(), &d.path) || d.path.empty()) return false;
    if (!geometry_given && drive >= 0x80) InferGeometry(&d);
    *out = d;
    return true;
  }
  return false;
}

// Sectors count from 1, cylinders and heads from 0. With 2 heads, 18 sectors and 512 bytes,
// cylinder 1, head 0, sector 1 is track 2, so 36 sectors in, at 18432.
unsigned long long SectorOffset(const SectorDrive& d, unsigned cylinder, unsigned head, unsigned sector) {
  const unsigned long long track =
      static_cast<unsigned long long>(head) + static_cast<unsigned long long>(d.heads) * cylinder;
  return static_cast<unsigned long long>(d.bytes) * ((sector - 1ull) + d.sectors * track);
}
