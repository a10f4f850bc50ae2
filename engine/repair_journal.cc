// The note holds "REPAIR\n", the program's path and a zero byte; a note
// without its zero byte was being written when its run ended, before the
// repair began.
#include "engine/repair_journal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_candidate.h"

namespace {

const char kNotePrefix[] = "RPR";
const char kNoteHead[] = "REPAIR\n";

// The program a note names; false when the note is not whole.
bool ReadNote(const std::string& note, std::string* program) {
  std::FILE* f = PlatformFopen(note.c_str(), "rb");
  if (!f) return false;
  char text[300];
  const std::size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  return ParseRepairNote(text, n, program) == 1;
}

}  // namespace

int ParseRepairNote(const char* bytes, std::size_t n, std::string* program) {
  const std::size_t head = sizeof kNoteHead - 1;
  if (n <= head + 1 || n > head + 260 || std::memcmp(bytes, kNoteHead, head) != 0 || bytes[n - 1] != 0)
    return 0;
  const std::string path(bytes + head, n - head - 1);
  if (path.find('\0') != std::string::npos) return 0;
  *program = path;
  return 1;
}

int BeginRepairNote(const char* finger_path, const char* path, char* note) {
  note[0] = 0;
  std::FILE* f = CreateTempStreamBeside(finger_path, kNotePrefix, note);
  if (!f) return 0;
  const std::string text = std::string(kNoteHead) + path + '\0';
  bool ok = PlatformFwrite(text.data(), 1, text.size(), f) == text.size();
  ok = PlatformFsync(f) && ok;
  ok = PlatformFclose(f) && ok;
  if (!ok) {
    PlatformRemove(note);
    note[0] = 0;
    return 0;
  }
  PlatformSyncDirectoryOf(note);
  return 1;
}

void EndRepairNote(const char* note) {
  if (note && *note) PlatformRemove(note);
}

int FinishInterruptedRepairs(const char* finger_path, char* program) {
  program[0] = 0;
  int whole = 0;
  for (const std::string& note : FindMadeBeside(finger_path, kNotePrefix)) {
    std::string path;
    if (ReadNote(note, &path)) {
      // A swap ended half way left the changed program aside.
      if (!Exist(path.c_str())) {
        const std::vector<std::string> aside = FindMadeBeside(path.c_str(), "OLD");
        if (aside.size() == 1) PlatformRename(aside[0].c_str(), path.c_str());
      }
      RemoveMadeBeside(path.c_str(), kRepairCopyPrefix);
      if (!whole++) std::snprintf(program, 260, "%s", path.c_str());
    }
    PlatformRemove(note.c_str());
  }
  return whole;
}
