/*
 * Clears globals that outlive a run, so one test cannot affect the next.
 */
#include "engine/debug_log.h"
#include "engine/engine.h"
#include "engine/steady_read.h"
#include "engine/system_areas.h"

void ResetEngineForTests() {
  ResetSystemAreas();
  ResetDebugLog();
  files_changing = 0;
  reading_made_for_tests = nullptr;
}
