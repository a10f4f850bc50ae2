// Drives and absolute sectors on Win32.
#include "platform/disk.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/disk_geometry.h"
#include "platform/win32/drive_redirect.h"
#include "platform/win32/kit_library.h"
#include "platform/win32/sector_access.h"

namespace {

// The root a drive letter number (1 = A:) is asked about: "X:\", or the
// root of the directory a redirected letter leads to.
std::string DriveRootOf(char drive_number) {
  char root[4] = {static_cast<char>('A' + drive_number - 1), ':', '\\', 0};
  std::string room;
  const char* asked = W32Path(root, &room);
  if (asked == root) return root;
  char volume[MAX_PATH];
  if (GetVolumePathNameA(asked, volume, sizeof volume)) return volume;
  return std::string(asked).substr(0, 3);
}

void CopyName(const char* name, char* text, unsigned char len) {
  if (!text || len == 0) return;
  std::size_t n = std::strlen(name);
  if (n > static_cast<std::size_t>(len - 1)) n = len - 1;
  std::memcpy(text, name, n);
  text[n] = 0;
}

// A nonzero code for a failure the platform gave no code for.
int LastError() {
  const DWORD e = GetLastError();
  return e ? static_cast<int>(e) : ERROR_GEN_FAILURE;
}

// The geometry of one sector drive, and the bytes it holds.
struct Geometry {
  unsigned long long cylinders = 0;
  unsigned long heads = 0;    // tracks per cylinder
  unsigned long sectors = 0;  // per track
  unsigned long bytes = 0;    // per sector
};

// One 512-byte sector of an image file; false when it cannot be read whole.
bool ReadImageSector(void* handle, uint64_t lba, unsigned char* sector) {
  HANDLE h = static_cast<HANDLE>(handle);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(lba * kGeometrySectorBytes);
  DWORD done = 0;
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
         ReadFile(h, sector, kGeometrySectorBytes, &done, nullptr) && done == kGeometrySectorBytes;
}

// A disk image has the geometry of its kind of drive: 1.44 MB floppies for
// A: and B:, a hard disk the one its first sectors tell (else 255 heads and
// 63 sectors per track, as for C:); 512-byte sectors; as many cylinders as
// the image holds.
bool ImageGeometry(HANDLE h, unsigned char drive, Geometry* g) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return false;
  g->bytes = 512;
  g->heads = drive <= 1 ? 2 : 255;
  g->sectors = drive <= 1 ? 18 : 63;
  if (drive >= 0x80) {
    const GeometryAnswer answer = InferDiskGeometryFrom(ReadImageSector, h);
    g->heads = answer.geometry.heads;
    g->sectors = answer.geometry.sectors;
  }
  g->cylinders = static_cast<unsigned long long>(size.QuadPart) / (g->bytes * g->heads * g->sectors);
  // A last, partial cylinder still holds whole sectors.
  if (static_cast<unsigned long long>(size.QuadPart) % (g->bytes * g->heads * g->sectors)) ++g->cylinders;
  return true;
}

// Opens the device (or the image a test redirects it to) with access and
// asks its geometry; 0, or the error with nothing left open.
int OpenSectorDrive(unsigned char drive, DWORD access, HANDLE* out, Geometry* g, const char** image) {
  char device[32];
  if (drive >= 0x80) {
    std::snprintf(device, sizeof device, "\\\\.\\PhysicalDrive%u", static_cast<unsigned>(drive - 0x80));
  } else if (drive <= 2) {
    std::snprintf(device, sizeof device, "\\\\.\\%c:", 'A' + drive);
  } else {
    return ERROR_INVALID_DRIVE;
  }
  *image = RedirectedSectorDrive(drive);
  HANDLE h = CreateFileA(*image ? *image : device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  bool known = false;
  if (*image) {
    known = ImageGeometry(h, drive, g);
  } else {
    DISK_GEOMETRY dg;
    DWORD got = 0;
    if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &dg, sizeof dg, &got, nullptr)) {
      g->cylinders = static_cast<unsigned long long>(dg.Cylinders.QuadPart);
      g->heads = dg.TracksPerCylinder;
      g->sectors = dg.SectorsPerTrack;
      g->bytes = dg.BytesPerSector;
      known = true;
    }
  }
  if (!known) {
    const int e = LastError();
    CloseHandle(h);
    return e;
  }
  *out = h;
  return 0;
}

}  // namespace

int Exist(const char* name) {
  if (!name || !*name) return 0;
  WIN32_FIND_DATAA data;
  std::string room;
  HANDLE h = FindFirstFileA(W32Path(name, &room), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return 1;
}

unsigned short QueryDrive(unsigned char drive) {
  if (drive < 1 || drive > 26) return 3;
  switch (GetDriveTypeA(DriveRootOf(static_cast<char>(drive)).c_str())) {
    case DRIVE_REMOVABLE: return 0;
    case DRIVE_FIXED: return 1;
    case DRIVE_REMOTE: return 2;
    default: return 3;
  }
}

unsigned long DiskFree(char drive) {
  if (drive < 1 || drive > 26) return 0;
  DWORD per_cluster, bytes, free_clusters, clusters;
  if (!GetDiskFreeSpaceA(DriveRootOf(drive).c_str(), &per_cluster, &bytes, &free_clusters, &clusters))
    return 0;
  return static_cast<unsigned long>(free_clusters * per_cluster * bytes);
}

unsigned long DiskSize(char drive) {
  if (drive < 1 || drive > 26) return 0;
  DWORD per_cluster, bytes, free_clusters, clusters;
  if (!GetDiskFreeSpaceA(DriveRootOf(drive).c_str(), &per_cluster, &bytes, &free_clusters, &clusters))
    return 0;
  return static_cast<unsigned long>(clusters * per_cluster * bytes);
}

int GetWin32Type(char* text, unsigned char len) {
  const DWORD version = GetVersion();
  int kind = 1;
  const char* name = "on Windows NT";
  if (version & 0x80000000ul) {
    if (version & 0x40000000ul) {
      kind = 3;
      name = "on Windows 95";
    } else {
      kind = 2;
      name = "on Win32s";
    }
  }
  CopyName(name, text, len);
  return kind;
}

// Files and sectors are repaired on the Windows 95 kind only, where the
// kit's library does the sector writes.
int CanRepair() { return GetWin32Type(nullptr, 0) == 3 ? 1 : 0; }

int SectorDrivesAreMapped() { return 0; }

int SectorDriveInUse(unsigned char) { return 0; }

int SectorGeometry(unsigned char drive, unsigned* heads, unsigned* sectors) {
  if (GetWin32Type(nullptr, 0) == 3) return 0;
  HANDLE h = INVALID_HANDLE_VALUE;
  Geometry g;
  const char* image = nullptr;
  if (OpenSectorDrive(drive, GENERIC_READ, &h, &g, &image) != 0) return 0;
  CloseHandle(h);
  *heads = static_cast<unsigned>(g.heads);
  *sectors = static_cast<unsigned>(g.sectors);
  return 1;
}

int rwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
          unsigned short sector, unsigned char* buffer) {
  if (rw != 2 && rw != 3) return 0;
  if (!buffer) return ERROR_INVALID_PARAMETER;
  if (GetWin32Type(nullptr, 0) == 3) return WIN95rwabs(rw, drive, cylinder, head, sector, buffer);
  return NTrwabs(rw, drive, cylinder, head, sector, buffer);
}

// The library is loaded and unloaded for every sector, and its users on the
// machine take turns by the mutex.
int WIN95rwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
               unsigned short sector, unsigned char* buffer) {
  KitMutex lock;
  if (!lock.held()) return 99;
  HMODULE library = LoadKitLibrary();
  if (!library) return 99;
  RWABS32_EXPORT transfer =
      reinterpret_cast<RWABS32_EXPORT>(reinterpret_cast<void (*)()>(GetProcAddress(library, "rwabs32")));
  if (!transfer) {
    FreeLibrary(library);
    return 99;
  }
  const int answer = transfer(rw, drive, cylinder, head, sector, buffer);
  FreeLibrary(library);
  return answer;
}

// The device is opened and its geometry asked for every sector. An address
// outside the geometry, or a sector larger than the callers' buffers, is
// refused before anything is transferred: the byte offset is taken in 64
// bits, so a far cylinder never wraps onto the start of the disk.
int NTrwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
            unsigned short sector, unsigned char* buffer) {
  if (rw != 2 && rw != 3) return 0;
  HANDLE h = INVALID_HANDLE_VALUE;
  Geometry g;
  const char* image = nullptr;
  if (const int e = OpenSectorDrive(drive, GENERIC_READ | GENERIC_WRITE, &h, &g, &image)) return e;
  if (g.bytes == 0 || g.bytes > kSectorBufferBytes || sector < 1 || sector > g.sectors || head >= g.heads ||
      cylinder >= g.cylinders) {
    CloseHandle(h);
    return ERROR_SECTOR_NOT_FOUND;
  }
  const unsigned long long offset =
      static_cast<unsigned long long>(g.bytes) *
      ((sector - 1) + static_cast<unsigned long long>(g.sectors) *
                          (head + static_cast<unsigned long long>(g.heads) * cylinder));
  if (image) {
    // An image never grows: the sector must lie wholly inside it.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size) || offset + g.bytes > static_cast<unsigned long long>(size.QuadPart)) {
      CloseHandle(h);
      return ERROR_SECTOR_NOT_FOUND;
    }
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  int result = 0;
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    result = LastError();
  } else {
    DWORD done = 0;
    const BOOL ok = rw == 2 ? ReadFile(h, buffer, g.bytes, &done, nullptr)
                            : WriteFile(h, buffer, g.bytes, &done, nullptr);
    if (!ok) {
      result = LastError();
    } else if (done != g.bytes) {
      result = rw == 2 ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
    } else if (rw == 3 && !FlushFileBuffers(h)) {
      result = LastError();
    }
  }
  CloseHandle(h);
  return result;
}
