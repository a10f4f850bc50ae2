#include "run/database_wait.h"

#include <thread>

#include "msgfile/message_ids.h"
#include "port/slice.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/run_state.h"

namespace {

// How often a waiting run tries the database again.
const int kStepMs = 200;

}  // namespace

bool DatabaseWait::Again() {
  if (database_wait_seconds <= 0 || exit_pressed) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    deadline_ = now + std::chrono::seconds(database_wait_seconds);
    char text[256];
    FormatMessageText(text, sizeof text, kMsgDbWaiting, database_wait_seconds, CRCName);
    ActiveUi()->SetText(IDC_CURRENT, text);
  }
  if (now >= deadline_) return false;
  // In steps, so that a stop request or the window is answered meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  Slice(SLICE_CALLBACK);
  return !exit_pressed;
}
