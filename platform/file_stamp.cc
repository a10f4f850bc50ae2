/*
 * Holds two stamps equal only when device, file id, size and time agree.
 */
#include "platform/file_stamp.h"

bool SameFileStamp(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.file_id == b.file_id && a.size == b.size && a.modified_ns == b.modified_ns;
}
