// One qemu-nbd server of an image file and the program's connection to it,
// started through libnbd with socket activation (the server is a child of
// this process, its listening socket made and handed over by libnbd) and
// ended with the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct nbd_handle;

class NbdServer {
 public:
  enum Outcome { kStarted, kNoServer, kRefused };
  // Serves native in format (never probed), read-only when asked. Null with
  // *why: kNoServer when no qemu-nbd is on the path, kRefused when it did
  // not serve the image (a lock it cannot take, a damaged container).
  static NbdServer* Start(const std::string& native, const char* format, bool read_only, Outcome* why);
  ~NbdServer();  // ends the server and waits for it
  NbdServer(const NbdServer&) = delete;
  NbdServer& operator=(const NbdServer&) = delete;

  uint64_t size() const { return size_; }
  // Exactly n bytes at offset; 1 when all were transferred. Any length and
  // alignment; a request larger than the server takes is cut up.
  int Read(uint64_t offset, void* buf, size_t n);
  int Write(uint64_t offset, const void* buf, size_t n);
  // What was written is on the disk; 1 when done.
  int Flush();

 private:
  NbdServer(nbd_handle* h, uint64_t size, uint64_t align, size_t largest)
      : h_(h), size_(size), align_(align), largest_(largest) {}
  int Aligned(uint64_t offset, void* buf, size_t n, bool write);

  nbd_handle* h_;
  uint64_t size_;
  uint64_t align_;  // the server's smallest block
  size_t largest_;  // the largest request sent at once
};

// Nonzero when qemu-nbd is an executable file on the path.
int QemuNbdInstalled();
// The name qemu is given for native: one that starts with '/' or "./", so
// that qemu takes it for a file's name, never for options ("json:{...}")
// or another protocol ("nbd:host:port").
std::string QemuFileName(const std::string& native);
