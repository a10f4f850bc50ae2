// The default printer of a POSIX system: the lines of a document are piped
// to `lp -t TITLE`, 59 to a page with a form feed between pages. Without an
// `lp` program on PATH, or when `lpstat -d` names no default destination,
// there is no printer and lines go nowhere, as with a missing printer.
#pragma once

#include <sys/types.h>

#include <string>

// Lines on one page.
const int kPageLines = 59;

// The full path of an executable called name in a directory of PATH, or "".
std::string FindOnPath(const char* name);
// Whether `lpstat -d` reports a default destination.
bool DefaultDestinationSet();

class LpPrinter {
 public:
  ~LpPrinter();
  // Starts `lp -t document`; 1 when it runs, 0 when there is no printer.
  int Open(const char* document);
  // The next line (made safe: no control byte reaches the printer); after 59
  // lines a form feed starts the next page.
  void Line(const char* text);
  // Ends the document and waits for lp.
  void Close();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int line_ = 1;
};
