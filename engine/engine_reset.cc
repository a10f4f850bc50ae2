/*
 * Lets the test scene imitate a fresh process between engine runs.
 */
#include "engine/debug_log.h"
#include "engine/engine.h"
#include "engine/system_areas.h"

void ResetEngineForTests() {
  ResetSystemAreas();
  ResetDebugLog();
}
