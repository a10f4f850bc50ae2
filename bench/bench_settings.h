// Run settings shared by the whole-run benchmarks: what the switch readers
// give for "/D=<list>" and nothing else, with a fixed password.
#pragma once

#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/readers.h"
#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/finger_auth.h"
#include "fingerprint/signature.h"
#include "repair/scramble.h"
#include "support/memory.h"

inline char* BenchLocalCopy(const char* text) {
  char* copy = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(std::strlen(text) + 1)));
  std::strcpy(copy, text);
  return copy;
}

inline void BenchDefaultSettings(const std::string& list, const std::string& search_path, int create) {
  ResetConfigForTests();
  ResetSignatureForTests();
  ResetScrambleForTests();
  ResetEngineForTests();
  flags.use_repair_db = 1;
  flags.direct_dir_access = 1;
  flags.companion_check = 1;
  flags.turbo = 1;
  flags.sample_step = 5;
  flags.signature_mode = SIGN_CHECKSUM;
  std::memcpy(ExecutionOrder, "COMEXEBAT", 9);
  std::strcpy(Path, search_path.c_str());
  std::strcpy(CRCName, "D:\\FINGERP.SNF");
  std::strcpy(RepairName, "D:\\GENREP.SNR");
  std::strcpy(directories_to_scan, list.c_str());
  std::strcpy(directories_to_ignore, "C:\\RECYCLED;");
  r_start = r_end = r_entry = 16;
  subfunction = create ? 0 : 1;
  if (create) {
    for (int i = 0; i < kDefaultExtensionCount; ++i)
      EXE_extensions[i] = BenchLocalCopy(kDefaultExtensions[i]);
  }
  std::strcpy(Password, "BENCHMARKKEY");
  // The tests' reset keeps the key derivation short; a run pays the real one.
  finger_auth_iterations = FINGER_AUTH_DEFAULT_ITERATIONS;
}
