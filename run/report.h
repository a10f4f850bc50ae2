// The report of a verify run's findings: the report file and the printout,
// both read from the engine's six summary lists.
#pragma once

#include <ctime>

#include "engine/engine.h"
#include "fingerprint/summary_data.h"
#include "run/text_output.h"

// Prints the findings on the default printer (document "Sentrine Report")
// through the user interface. Always 1, also without a printer.
int PrintReport(HFINGERFILE* h);

// Writes the findings to `filename` (CR LF lines): made beside it and put in
// its place when complete (platform/output_file.h). 1 when the whole file
// was written and put in place; 0 when it cannot be made, any write fails,
// or the name is not that of a regular file, and a report there stays.
int MakeReportFile(HFINGERFILE* h, const char* filename);
// 1 when the report file the run is to write ("/REPORT=", "/REPORT") is named
// by a link, a device or another non-file: the message has been shown and
// the program ends with code 1, before the run.
int ReportTargetRefused();

// Message 70 filled with the sector's drive, cylinder, head and sector: the
// text of a changed sector in the reports (out: 256 bytes).
void FormatSectorLine(const SummarySectorStruct* sector, char* out);

// The clock the reports take their date from (in UTC); std::time unless a
// test fixes it.
extern std::time_t (*report_clock)(std::time_t*);
