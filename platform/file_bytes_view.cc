/*
 * Serves reads from a caller's buffer through a position that OpenRead rewinds; reads and seeks
 * answer 0 while closed.
 */
#include "platform/file_bytes_view.h"

#include <cstring>

FileBytesView::FileBytesView(File& file_in, const unsigned char* bytes_in, unsigned long size_in)
    : file(file_in), bytes(bytes_in), size(size_in), position(0), open(false) {}

int FileBytesView::OpenRead() {
  open = true;
  position = 0;
  return 1;
}

unsigned long FileBytesView::Read(unsigned char* buf, unsigned long n) {
  if (!open || position >= size) return 0;
  // The check above keeps size - position from wrapping, and position + n is never formed, so a
  // huge n cannot overflow.
  const unsigned long got = n < size - position ? n : size - position;
  std::memcpy(buf, bytes + position, got);
  position += got;
  return got;
}

int FileBytesView::SeekStart(unsigned long pos) {
  if (!open) return 0;
  position = pos;
  return pos <= size ? 1 : 0;
}
