// The NTFS volume (libntfs-3g on our own device) on hostile volumes. A
// volume of 1,100 KiB is made once when the target starts, by mkntfs and
// ntfscp (two files in the root), and held in memory; each input is a list
// of patches laid over a copy of it: a 4-byte offset (little-endian; with
// its top bit clear taken modulo the metadata's part of the volume, else
// modulo the volume's size), a length byte and that many bytes. The patched
// volume is mounted read-only, its root listed, every entry looked up again,
// every file read and every directory listed.
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/image/memory_source.h"
#include "platform/ntfs/ntfs_volume.h"
#include "support/byte_reader.h"

namespace {

std::string base;
// Where mkntfs puts the boot sector, the $MFT and the first index blocks of
// a volume this small.
constexpr uint64_t kMetadataBytes = 168960;

// The clean volume; the target stops when the tools are missing.
void MakeBase() {
  char dir[] = "/tmp/ntfs-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string d = dir;
  const std::string make =
      "cd " + d +
      " && truncate -s 1100K v.img && printf 'MZ seed program' > a.exe && "
      "head -c 5000 /dev/zero | tr '\\0' 'x' > b.dll && "
      "PATH=$PATH:/usr/sbin mkntfs -q -F -Q -s 512 -c 512 -H 0 -S 0 -p 0 v.img >/dev/null 2>&1 && "
      "PATH=$PATH:/usr/sbin ntfscp -q v.img a.exe 'Seed Program.exe' && "
      "PATH=$PATH:/usr/sbin ntfscp -q v.img b.dll LIBRARY.DLL";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "fuzz_ntfs_volume: mkntfs and ntfscp (Debian ntfs-3g) make its volume\n");
    std::abort();
  }
  std::ifstream in(d + "/v.img", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  base = bytes.str();
  std::system(("rm -rf " + d).c_str());
  if (base.size() != 1100 * 1024) std::abort();
}

void ReadAll(const NtfsVolume& volume, const FatEntry& entry) {
  std::unique_ptr<ImageVolumeFile> file = volume.OpenFile(entry);
  if (!file) return;
  char buf[4096];
  uint64_t at = 0;
  for (int i = 0; i < 64; ++i) {
    const int64_t got = file->Read(at, buf, sizeof buf);
    if (got <= 0) return;
    at += static_cast<uint64_t>(got);
  }
}

}  // namespace

// libntfs-3g leaks a buffer on some of the volumes it refuses to mount (a
// few KiB a refused mount, never ours to free): the leak check is for this
// program's code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libntfs-3g.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeBase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = base;
  size_t at = 0;
  while (at + 5 <= size) {
    // Most patches land in the metadata at the volume's start (boot
    // sector, $MFT, the root's index); with the top bit set, anywhere.
    const uint32_t raw = DecodeU32(data + at);
    const uint64_t offset = raw & 0x80000000u ? raw % bytes.size() : raw % kMetadataBytes;
    size_t n = data[at + 4];
    at += 5;
    if (n > size - at) n = size - at;
    if (n > bytes.size() - offset) n = bytes.size() - static_cast<size_t>(offset);
    bytes.replace(static_cast<size_t>(offset), n, reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  MemorySource source(bytes);
  NtfsVolume volume(source);
  if (!volume.valid()) return 0;
  FatListing root;
  if (!volume.List("\\", &root)) return 0;
  for (const FatEntry& e : root.entries) {
    FatEntry again;
    if (!volume.Lookup(("\\" + e.name).c_str(), &again)) continue;
    if (!e.IsDirectory()) {
      ReadAll(volume, again);
      continue;
    }
    FatListing inner;
    if (volume.List(("\\" + e.name).c_str(), &inner))
      for (const FatEntry& f : inner.entries) ReadAll(volume, f);
  }
  return 0;
}
