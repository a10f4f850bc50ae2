// FingerRead::LoadOptions: the stored run settings. The whole options list
// is read and checked first; only a list that is whole and within the
// buffers' limits changes any setting.
#include <cstring>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_read.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"
#include "support/memory.h"

namespace {

struct Text {
  const unsigned char* data = nullptr;
  uint32_t len = 0;  // characters before the first zero of the stored bytes
  int present = 0;
};

struct StoredOptions {
  int has_check = 0;
  unsigned short check = 0;
  int has_settings = 0;
  const unsigned char* settings = nullptr;
  Text scan_dirs, ignore_dirs, report_name, repair_name;
  int has_extensions = 0;
  Text extensions[EXE_EXTENSION_SLOTS - 1];
  int extension_count = 0;
};

bool ReadItem(ByteReader& r, uint32_t* tag, uint16_t* value) {
  const size_t at = r.pos();
  if (r.U32(tag) && r.U16(value)) return true;
  r.Seek(at);
  return false;
}

// A text item's data: at most max characters before its zero (or its end).
bool ReadText(ByteReader& r, uint16_t value, uint32_t max, Text* out) {
  const unsigned char* p;
  if (!r.View(&p, value)) return false;
  const void* zero = std::memchr(p, 0, value);
  out->data = p;
  out->len = zero ? static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - p) : value;
  out->present = 1;
  return out->len <= max;
}

// Reads the list from FP_OPTIONS_BEGIN to FP_OPTIONS_END. False when it is
// missing, cut off, or holds a value that does not fit its setting.
bool ReadOptions(const FingerContent& c, uint32_t offset, StoredOptions* o) {
  ByteReader r(c.bytes, c.size);
  uint32_t tag;
  uint16_t value;
  if (!r.Seek(offset) || !ReadItem(r, &tag, &value) || tag != FP_OPTIONS_BEGIN) return false;
  for (;;) {
    if (!ReadItem(r, &tag, &value)) return false;
    switch (tag) {
      case FP_OPTIONS_END: return true;
      case FP_PASSWORD_CHECK:
        if (value != 2 || !r.U16(&o->check)) return false;
        o->has_check = 1;
        break;
      case FP_SETTINGS:
        if (value != FLAGS_SIZE || !r.View(&o->settings, FLAGS_SIZE)) return false;
        o->has_settings = 1;
        break;
      case FP_SCAN_DIRS:
        if (!ReadText(r, value, DIR_LIST_BUFFER - 1, &o->scan_dirs)) return false;
        break;
      case FP_IGNORE_DIRS:
        if (!ReadText(r, value, DIR_LIST_BUFFER - 1, &o->ignore_dirs)) return false;
        break;
      case FP_REPORT_NAME:
        if (!ReadText(r, value, PATH_BUFFER - 1, &o->report_name)) return false;
        break;
      case FP_REPAIR_NAME:
        if (!ReadText(r, value, PATH_BUFFER - 1, &o->repair_name)) return false;
        break;
      case FP_EXTENSIONS:
        // The value (the list's length) is not needed: the items say it.
        o->has_extensions = 1;
        o->extension_count = 0;
        for (;;) {
          const size_t at = r.pos();
          if (!ReadItem(r, &tag, &value)) return false;
          if (tag != FP_EXTENSION) {
            // The list ends at its end item; any other item ends it too
            // and is passed over, except the end of the options.
            if (tag == FP_OPTIONS_END)
              r.Seek(at);
            else if (tag != FP_EXTENSIONS_END && !r.Skip(value))
              return false;
            break;
          }
          // The settings hold at most 19 patterns.
          if (o->extension_count == EXE_EXTENSION_SLOTS - 1) return false;
          if (!ReadText(r, value, PATH_BUFFER - 1, &o->extensions[o->extension_count++])) return false;
        }
        break;
      default:
        if (!r.Skip(value)) return false;
    }
  }
}

void CopyText(const Text& t, char* out) {
  std::memcpy(out, t.data, t.len);
  out[t.len] = 0;
}

char* HeapCopy(const Text& t, bool upper) {
  char* s = static_cast<char*>(OrvelLocalMalloc(t.len + 1));
  if (!s) return nullptr;
  CopyText(t, s);
  if (upper)
    for (char* p = s; *p; ++p) *p = static_cast<char>(AsciiUpper(static_cast<unsigned char>(*p)));
  return s;
}

// Restores everything but the repair name. False, restoring nothing, when
// the extension copies cannot be allocated.
bool RestoreSettings(const StoredOptions& o) {
  char* extensions[EXE_EXTENSION_SLOTS] = {};
  if (o.has_extensions) {
    for (int i = 0; i < o.extension_count; ++i) {
      extensions[i] = HeapCopy(o.extensions[i], true);
      if (!extensions[i]) {
        for (int j = 0; j < i; ++j) OrvelLocalFree(extensions[j]);
        return false;
      }
    }
  }
  if (o.has_settings) flags = LoadFlags(o.settings);
  if (o.scan_dirs.present) CopyText(o.scan_dirs, directories_to_scan);
  if (o.ignore_dirs.present) CopyText(o.ignore_dirs, directories_to_ignore);
  if (o.report_name.present) {
    OrvelLocalFree(report_filename);
    report_filename = nullptr;
    if (o.report_name.len > 0) report_filename = HeapCopy(o.report_name, false);
    if (!report_filename) flags.report_to_file = 0;
  }
  if (o.has_extensions) {
    for (int i = 0; i < EXE_EXTENSION_SLOTS; ++i) {
      OrvelLocalFree(EXE_extensions[i]);
      EXE_extensions[i] = extensions[i];
    }
  }
  return true;
}

}  // namespace

int FingerRead::LoadOptions(int (*get_password)()) {
  if (status != FINGER_USABLE) return 0;
  StoredOptions o;
  if (!ReadOptions(content, content.offsets[2], &o)) return 0;
  if (!get_password) {
    if (o.repair_name.present) {
      if (o.repair_name.len == 0)
        std::strcpy(RepairName, "GENREP.SNR");
      else
        CopyText(o.repair_name, RepairName);
      // A name stored without a directory is the installed program's own,
      // wherever the run is started.
      const std::string placed = InstalledPlace(RepairName);
      if (placed.size() < sizeof RepairName) std::strcpy(RepairName, placed.c_str());
    }
    return 1;
  }
  if (!RestoreSettings(o)) return 0;
  auth_state = FINGER_AUTH_UNCHECKED;
  auth_key.ready = 0;
  if (flags.no_password) {
    std::strcpy(Password, default_signature_key);
  } else if (!get_password()) {
    return 0;
  }
  const bool right = flags.no_password || (o.has_check && FingerPasswordCheck(Password) == o.check);
  if (!content.auth_pos) {
    auth_state = FINGER_AUTH_ABSENT;
    return right ? PrepareStrong() : 0;
  }
  // The block decides: its MAC holds only under the password it was made
  // with, over the bytes as they were written.
  // The strong digests' key, under the same password, is derived beside
  // the block's: two derivations side by side take about the time of one.
  if (FingerAuthKeyOfBlock(Password, content.bytes, content.auth_pos, &auth_key, StrongKeyBesideBlock()) &&
      FingerAuthHolds(auth_key, content.bytes, content.auth_pos)) {
    auth_state = FINGER_AUTH_VALID;
    return PrepareStrong();
  }
  auth_key.ready = 0;
  strong_key.ready = 0;
  strong_beside_block = false;
  // The password passes its own check (or a check value the writer always
  // stores is gone), so the bytes are what changed.
  if (right || !o.has_check) auth_state = FINGER_AUTH_TAMPERED;
  return 0;
}
