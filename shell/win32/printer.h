// Plain text lines on the default printer, 59 lines a page, for the printed
// report.
#pragma once

#include <windows.h>

// The device, driver and port of a "windows/device" profile value
// ("device,driver,port"); 0 when a piece is missing.
int SplitPrinterEntry(const char* entry, char* device, char* driver, char* port, int size);

// A device context for the default printer, or null when there is none.
HDC GetPrinterDC();

class Printer {
 public:
  static constexpr int kLinesPerPage = 59;
  static constexpr int kLineHeight = 50;  // device units
  static constexpr int kLeft = 10;

  Printer();
  ~Printer();
  // Puts text on the next line; a full page is ended and a new one started.
  // Without a device context the drawing calls simply fail.
  void PrintText(const char* text);

  int ok;    // 1 when a document and page were started
  HDC dc;    // the printer, or null
  int line;  // the next line on the page, 1 to 59
};
