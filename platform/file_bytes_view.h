// A file whose bytes have already been read whole, served from memory:
// reading, seeking and the size come from the bytes, the names, date and
// time from the file itself. A second reader of a file then costs no
// transfers of its own. The bytes must outlive the view.
#pragma once

#include "platform/file.h"

class FileBytesView : public File {
 public:
  FileBytesView(File& file, const unsigned char* bytes, unsigned long size);
  void FileName(char* out) override { file.FileName(out); }
  void PathName(char* out) override { file.PathName(out); }
  unsigned long Size() override { return size; }
  unsigned short Date() override { return file.Date(); }
  unsigned short Time() override { return file.Time(); }
  int OpenRead() override;
  void Close() override { open = false; }
  unsigned long Read(unsigned char* buf, unsigned long n) override;
  int SeekStart(unsigned long pos) override;
  unsigned long Tell() override { return open ? position : 0; }

 private:
  File& file;
  const unsigned char* bytes;
  unsigned long size;
  unsigned long position;
  bool open;
};
