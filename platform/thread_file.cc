// The parts of ThreadFile both back ends share: the name it keeps and the
// position it reads at.
#include "platform/thread_file.h"

#include <cstring>

ThreadFile::ThreadFile(const char* name_in, const ThreadDirectory* dir)
    : leaf(0),
      dir_handle(dir ? dir->handle() : -1),
      handle(kClosed),
      position(0),
      open_end(~0ull),
      open_mtime(0),
      open_changed(0),
      size(0),
      size_known(false),
      tried(false) {
  leaf = KeepPathName(name_in, name);
}

void ThreadFile::FileName(char* out) { std::strcpy(out, name + leaf); }

void ThreadFile::PathName(char* out) { std::strcpy(out, name); }

int ThreadFile::SeekStart(unsigned long pos) {
  if (handle == kClosed) return 0;
  position = pos;
  return pos <= Size() ? 1 : 0;
}

unsigned long ThreadFile::Tell() {
  return handle == kClosed ? 0 : static_cast<unsigned long>(position & 0xFFFFFFFFull);
}
