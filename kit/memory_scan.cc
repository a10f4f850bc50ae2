#include "kit/memory_scan.h"

#include <windows.h>
// after windows.h, whose types it uses
#include <tlhelp32.h>

#include <cstring>
#include <vector>

namespace {

bool Readable(const MEMORY_BASIC_INFORMATION& m) {
  if (m.State != MEM_COMMIT || (m.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
  return (m.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool Holds(const char* data, std::size_t n, const std::string& signature) {
  const std::size_t len = signature.size();
  if (n < len) return false;
  const char first = signature[0];
  for (const char* p = data; p + len <= data + n;) {
    const void* hit = std::memchr(p, first, static_cast<std::size_t>(data + n - len + 1 - p));
    if (!hit) return false;
    p = static_cast<const char*>(hit);
    if (std::memcmp(p, signature.data(), len) == 0) return true;
    ++p;
  }
  return false;
}

// Reads the process's readable regions piece by piece; a piece starts with
// the end of the one before, so a signature across two pieces is found.
bool ProcessHolds(HANDLE process, const std::string& signature) {
  const std::size_t kPiece = 1 << 20;
  std::vector<char> buffer(kPiece + signature.size());
  MEMORY_BASIC_INFORMATION m;
  const char* at = nullptr;
  while (VirtualQueryEx(process, at, &m, sizeof m) == sizeof m) {
    const char* base = static_cast<const char*>(m.BaseAddress);
    const char* next = base + m.RegionSize;
    if (next <= at) break;
    // What a program keeps in memory lies in its private and writable
    // pages; the read-only images of its code and libraries are what is on
    // disk.
    const bool data =
        m.Type == MEM_PRIVATE ||
        (m.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY));
    if (Readable(m) && data) {
      std::size_t carried = 0;
      for (const char* p = base; p < next;) {
        const std::size_t want = std::min<std::size_t>(kPiece, static_cast<std::size_t>(next - p));
        SIZE_T got = 0;
        if (!ReadProcessMemory(process, p, buffer.data() + carried, want, &got) || got == 0) break;
        const std::size_t have = carried + got;
        if (Holds(buffer.data(), have, signature)) return true;
        carried = std::min(have, signature.size() - 1);
        std::memmove(buffer.data(), buffer.data() + have - carried, carried);
        p += got;
      }
    }
    at = next;
  }
  return false;
}

// One process's scan on a thread of its own, given a few seconds: asking
// about another process's memory waits on that process (under Wine it runs
// the query itself), and one that is stuck or half started must not hold
// up the whole check. A process not scanned in time counts as unread.
struct ScanJob {
  HANDLE process;
  const std::string* signature;
  bool found;
};

DWORD WINAPI ScanThread(LPVOID param) {
  ScanJob* job = static_cast<ScanJob*>(param);
  job->found = ProcessHolds(job->process, *job->signature);
  return 0;
}

const DWORD kProcessScanMs = 10000;

// 1 read and clean, 2 read and holding the signature, 0 not read in time.
int ScanWithin(HANDLE process, const std::string& signature) {
  ScanJob* job = new ScanJob{process, &signature, false};
  HANDLE thread = CreateThread(nullptr, 0, ScanThread, job, 0, nullptr);
  if (!thread) {
    delete job;
    return 0;
  }
  const bool done = WaitForSingleObject(thread, kProcessScanMs) == WAIT_OBJECT_0;
  CloseHandle(thread);
  if (!done) return 0;  // the job stays with the thread that still runs
  const int answer = job->found ? 2 : 1;
  delete job;
  return answer;
}

}  // namespace

std::string TestSignature() {
  // Two halves, joined here.
  std::string s = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$";
  s += "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  return s;
}

ScanResult ScanMemory() {
  const std::string signature = TestSignature();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return SCAN_NOT_CHECKED;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  int read = 0;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
    if (!process) continue;
    const int answer = ScanWithin(process, signature);
    if (answer == 0) continue;  // its handle stays with the scan still going
    ++read;
    found = answer == 2;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  if (found) return SCAN_FOUND;
  return read ? SCAN_CLEAN : SCAN_NOT_CHECKED;
}
