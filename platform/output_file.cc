// The steps of an output file that are the same on every platform.
#include "platform/output_file.h"

#include "platform/stdio_file.h"

OutputFile::OutputFile(const char* target) : target_(target ? target : "") {
  made_[0] = 0;
  if (target_.empty()) return;
  if (OutputTargetOf(target) != OUTPUT_TARGET_USABLE) {
    refused_ = true;
    return;
  }
  file_ = CreateOutputBeside(target, made_);
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (file_) PlatformFclose(file_);
  file_ = nullptr;
  if (made_[0]) PlatformRemove(made_);
  made_[0] = 0;
}

int OutputFile::Commit() {
  if (!file_) return 0;
  const bool synced = PlatformFsync(file_) != 0;
  const bool closed = PlatformFclose(file_) != 0;
  file_ = nullptr;
  // The target may have been swapped for a link or a device meanwhile.
  if (synced && closed && OutputTargetOf(target_.c_str()) != OUTPUT_TARGET_USABLE) refused_ = true;
  if (!synced || !closed || refused_ || !PlatformReplace(made_, target_.c_str())) {
    Abandon();
    return 0;
  }
  made_[0] = 0;
  return 1;
}
