// The walk's view of a file that a reading thread has already opened, sized
// and signed (engine/read_ahead.h): the size, whether it opens and its date
// come from that reading, so that recording the file costs no system call
// of the walk's own. Reading it again (a repair record's regions, a repair
// analysis) opens the real file at its first read.
#pragma once

#include "engine/read_ahead.h"
#include "platform/file.h"

class PreparedFile : public File {
 public:
  PreparedFile(File& real, const ReadJob& job) : real(real), job(job) {}
  void FileName(char* out) override { real.FileName(out); }
  void PathName(char* out) override { real.PathName(out); }
  unsigned long Size() override { return job.size; }
  unsigned short Date() override;
  unsigned short Time() override { return real.Time(); }
  int OpenRead() override;
  void Close() override;
  unsigned long Read(unsigned char* buf, unsigned long n) override;
  int SeekStart(unsigned long pos) override;
  unsigned long Tell() override;
  void Hold(int on) override;
  int ExecuteBit() override { return real.ExecuteBit(); }

 private:
  // Opens the real file at the position reached; 0 when it does not open.
  int RealOpen();

  File& real;
  const ReadJob& job;
  unsigned long position = 0;
  bool open = false;       // opened through this view
  bool real_open = false;  // the real file is open behind it
  bool held = false;
};
