#include "engine/prepared_file.h"

unsigned short PreparedFile::Date() {
  // The reading thread took the date from its open, as the walk's own open
  // would have given it.
  if (ReadsWhole(job.kind) && job.opened) return job.date;
  return real.Date();
}

int PreparedFile::OpenRead() {
  if (!job.opened) return 0;
  open = true;
  position = 0;
  if (real_open) real.SeekStart(0);
  return 1;
}

void PreparedFile::Close() {
  open = false;
  if (real_open && !held) {
    real.Close();
    real_open = false;
  }
}

int PreparedFile::RealOpen() {
  if (real_open) return 1;
  if (!real.OpenRead()) return 0;
  real_open = true;
  real.SeekStart(position);
  return 1;
}

unsigned long PreparedFile::Read(unsigned char* buf, unsigned long n) {
  if (!open || !RealOpen()) return 0;
  const unsigned long got = real.Read(buf, n);
  position += got;
  return got;
}

int PreparedFile::SeekStart(unsigned long pos) {
  if (!open) return 0;
  position = pos;
  if (real_open) return real.SeekStart(pos);
  return pos <= job.size ? 1 : 0;
}

unsigned long PreparedFile::Tell() { return open ? position : 0; }

void PreparedFile::Hold(int on) {
  held = on != 0;
  real.Hold(on);
  if (!on) real_open = false;  // releasing the hold closed it
}
