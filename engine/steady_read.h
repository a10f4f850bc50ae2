// Reading a file that a writer may be changing at the same time. A reading
// that overlaps a write can give bytes the file never held all at once (its
// head before the write, its tail after). So a reading is checked after it
// is made (File::ReopenIfChanged: the file's size and change time against
// what its open saw); a changed file is read once more from a new open, and
// one that changes during that reading too is "changing": what was read is
// not recorded or compared, and the file is passed over and counted.
#pragma once

#include "platform/file.h"

// A test's writer: called after each reading ReadSteadily makes (on
// whichever thread made it), before the reading is checked. Null outside
// tests.
extern void (*reading_made_for_tests)(File& file);

// The check after each reading of a file: whether to read it once more.
// A thread that makes its readings in steps checks each with this;
// ReadSteadily makes them in one call.
class SteadyCheck {
 public:
  // Before the first reading; *changing is cleared.
  void Start(bool* changing) {
    changing_ = changing;
    *changing_ = false;
    first_ = true;
  }
  // After a reading: true when it was the first and the file changed
  // meanwhile (then read it again); after the second, *changing is set
  // when the file changed during that one too.
  bool Again(File& file) {
    if (reading_made_for_tests) reading_made_for_tests(file);
    if (first_) {
      first_ = false;
      return file.ReopenIfChanged() != 0;
    }
    *changing_ = file.ReopenIfChanged() != 0;
    return false;
  }

 private:
  bool* changing_ = nullptr;
  bool first_ = true;
};

// Makes the reading (read(), which opens and reads file and answers what it
// answers), and once more when the file changed meanwhile. *changing is set
// when it changed during both readings. Answers the last reading's answer.
template <class Read>
int ReadSteadily(File& file, Read read, bool* changing) {
  SteadyCheck check;
  check.Start(changing);
  int got;
  do {
    got = read();
  } while (check.Again(file));
  return got;
}

// Files found changing during the walk under way or last made (set to 0
// when a walk starts, counted on the walk's thread).
extern unsigned long files_changing;
