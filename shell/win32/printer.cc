/*
 * Prints text line by line on the default printer. GetPrinterDC reads the printer's entry from the
 * Windows profile, splits it and opens a device context; Printer starts a document and page on it,
 * PrintText fills pages, and the destructor finishes the job.
 */
#include "shell/win32/printer.h"

#include <cstring>

namespace {

// Copies the piece of entry up to the next "," into out; answers where the
// next piece starts, or null at the end.
const char* Piece(const char* entry, char* out, int size) {
  const char* end = std::strchr(entry, ',');
  size_t n = end ? size_t(end - entry) : std::strlen(entry);
  // A piece that is too long is cut to leave room for the null.
  if (n >= size_t(size)) n = size_t(size) - 1;
  std::memcpy(out, entry, n);
  out[n] = 0;
  return end ? end + 1 : nullptr;
}

}  // namespace

// "Laser,winspool,LPT1:" gives the three parts and 1; a missing comma or an empty part gives 0.
// Each buffer must hold size bytes.
int SplitPrinterEntry(const char* entry, char* device, char* driver, char* port, int size) {
  device[0] = driver[0] = port[0] = 0;
  const char* rest = Piece(entry, device, size);
  if (!rest) return 0;
  rest = Piece(rest, driver, size);
  if (!rest) return 0;
  Piece(rest, port, size);
  return device[0] && driver[0] && port[0];
}

HDC GetPrinterDC() {
  char entry[80];
  // The default "..." has no comma, so without a printer entry the split fails and the result is
  // null.
  GetProfileStringA("windows", "device", "...", entry, 80);
  char device[80], driver[80], port[80];
  if (!SplitPrinterEntry(entry, device, driver, port, sizeof device)) return nullptr;
  return CreateDCA(driver, device, port, nullptr);
}

Printer::Printer() : ok(0), dc(GetPrinterDC()), line(1) {
  ok = dc != nullptr;
  if (!ok) return;
  DOCINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.lpszDocName = "Sentrine Report";
  info.lpszOutput = nullptr;
  if (StartDocA(dc, &info) == -1) {
    ok = 0;
    return;
  }
  line = 1;
  if (StartPage(dc) <= 0) {
    ok = 0;
    EndDoc(dc);
  }
}

Printer::~Printer() {
  if (!dc) return;
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
}

void Printer::PrintText(const char* text) {
  // The page changes before a line is drawn, not after, so an exactly full last page isn't
  // followed by an empty one.
  if (line > kLinesPerPage) {
    EndPage(dc);
    StartPage(dc);
    line = 1;
  }
  TextOutA(dc, kLeft, line * kLineHeight, text, int(std::strlen(text)));
  ++line;
}
