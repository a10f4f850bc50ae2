// Waiting for a database that another run holds: a scheduled check that
// starts while another run (a create, an accept) still works on the
// databases waits for it up to database_wait_seconds ("/WAIT=") instead of
// giving up at once, and then gives up as a run without the switch does.
#pragma once

#include <chrono>

class DatabaseWait {
 public:
  DatabaseWait() = default;
  // Called each time the database was found held: shows once that the run
  // waits, then waits a moment while keeping the window alive. True when
  // the caller is to try again; false once the limit has passed (at once
  // without "/WAIT="), or the user stopped the run.
  bool Again();

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point deadline_;
};
