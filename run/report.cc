// The report file and the printout of a verify run.
#include "run/report.h"
#include "run/report_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "engine/finding_groups.h"
#include "engine/steady_read.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/output_file.h"
#include "platform/stdio_file.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/refuse_run.h"
#include "run/run_state.h"
#include "run/sector_note.h"

std::time_t (*report_clock)(std::time_t*) = std::time;

namespace {

struct Group {
  SUMMARY_TYPE type;
  unsigned heading;
};

// The finding groups and, last, what the walk could not check, in the order
// both reports list them.
struct Groups {
  Group all[FINDING_GROUP_COUNT + 1];
  Groups() {
    for (unsigned i = 0; i < FINDING_GROUP_COUNT; ++i)
      all[i] = {kFindingGroups[i].type, kFindingGroups[i].heading};
    all[FINDING_GROUP_COUNT] = {SUM_PASSED_OVER, kMsgPassedOverEntries};
  }
  const Group* begin() const { return all; }
  const Group* end() const { return all + FINDING_GROUP_COUNT + 1; }
};
const Groups kGroups;

// One item of a summary list: a path, or a sector record.
union Item {
  char text[1024];
  SummarySectorStruct sector;
};

// Reads the items of one group as report lines: each call of Next gives the
// next line, 0 at the end.
class GroupReader {
 public:
  GroupReader(HFINGERFILE* h, SUMMARY_TYPE type) : h_(h), type_(type), started_(false) {}
  int Next(std::string* line) {
    std::memset(&item_, 0, sizeof item_);
    const int got = started_ ? SummaryNext(h_, type_, item_.text) : SummaryFirst(h_, type_, item_.text);
    started_ = true;
    if (!got) return 0;
    if (type_ == SUM_SECTORS) {
      char text[256];
      FormatSectorLine(&item_.sector, text);
      *line = text;
    } else {
      item_.text[sizeof item_.text - 1] = 0;
      // A name's control bytes would act on whoever reads the report.
      *line = ReportSafe(item_.text);
    }
    return 1;
  }

 private:
  HFINGERFILE* h_;
  SUMMARY_TYPE type_;
  bool started_;
  Item item_;
};

int HasItems(HFINGERFILE* h, SUMMARY_TYPE type) {
  Item item;
  return SummaryFirst(h, type, item.text) ? 1 : 0;
}

// "<message 51> - <message 57> d/m/yyyy", the date in UTC.
std::string Header() {
  std::time_t now = report_clock(nullptr);
  const std::tm* utc = std::gmtime(&now);
  int day = 1, month = 1, year = 1970;
  if (utc) day = utc->tm_mday, month = utc->tm_mon + 1, year = utc->tm_year + 1900;
  char line[600];
  std::snprintf(line, sizeof line, "%s - %s %d/%d/%d", Msg(kMsgReportTitle), Msg(kMsgDate), day, month, year);
  return line;
}

// How many files the walk passed over because they changed during both of
// their readings; empty when none did.
std::string ChangingNote() {
  if (files_changing == 0) return std::string();
  char text[256];
  FormatMessageText(text, sizeof text, kMsgFilesChanging, static_cast<int>(files_changing));
  return text;
}

bool Write(std::FILE* f, const std::string& bytes) {
  return PlatformFwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

void FormatSectorLine(const SummarySectorStruct* s, char* out) {
  // Message 70 holds at most the four integer insertions (the message
  // file refuses any other text under that number).
  std::snprintf(out, 256, Msg(kMsgSectorAddress), s->drive, s->cylinder, s->head, s->sector);
}

int MakeReportFile(HFINGERFILE* h, const char* filename) {
  if (!filename) return 0;
  OutputFile out(filename);
  std::FILE* f = out.stream();
  if (!f) return 0;
  // Sectors left out for want of a readable disk, files left out because
  // they changed while being read, and a stop before the walk's end, are
  // said at the top.
  std::string note = SectorNote()[0] ? std::string(SectorNote()) + "\r\n" : std::string();
  if (!ChangingNote().empty()) note += ChangingNote() + "\r\n";
  if (exit_pressed) note += std::string(Msg(kMsgRunStopped)) + "\r\n";
  if (!Write(f, Header() + "\r\n" + note)) return 0;
  bool ok = true;
  bool any = false;
  for (const Group& g : kGroups) any = any || HasItems(h, g.type);
  if (!any && !exit_pressed) {
    ok = Write(f, std::string("\r\n\r\n") + Msg(kMsgNoChanges) + "\r\n");
  } else {
    ok = Write(f, "\r\n");
    for (const Group& g : kGroups) {
      GroupReader items(h, g.type);
      std::string line;
      if (!items.Next(&line)) continue;
      ok = Write(f, std::string("\r\n") + Msg(g.heading) + "\r\n") && ok;
      do {
        ok = Write(f, line + "\r\n") && ok;
      } while (items.Next(&line));
    }
  }
  // A report cut short by a failing write or close is a failed report, and
  // the one it was to replace stays.
  return ok && out.Commit() ? 1 : 0;
}

int ReportTargetRefused() {
  if (!flags.report_to_file || !report_filename || OutputTargetOf(report_filename) == OUTPUT_TARGET_USABLE)
    return 0;
  RefuseRun(kMsgReportTargetRefused, report_filename);
  ActiveUi()->CloseNow();
  return 1;
}

int PrintReport(HFINGERFILE* h) {
  UiPort* ui = ActiveUi();
  if (!ui) return 1;
  ui->PrintOpen("Sentrine Report");  // without a printer the lines go nowhere
  ui->PrintLine(Header().c_str());
  if (SectorNote()[0]) ui->PrintLine(SectorNote());
  if (!ChangingNote().empty()) ui->PrintLine(ChangingNote().c_str());
  if (exit_pressed) ui->PrintLine(Msg(kMsgRunStopped));
  ui->PrintLine(" ");
  for (const Group& g : kGroups) {
    GroupReader items(h, g.type);
    std::string line;
    const bool has_items = items.Next(&line) != 0;
    if (!has_items) {
      if (g.type == SUM_REPAIRABLE) ui->PrintLine(Msg(kMsgNoneFound));  // this group always shows
      continue;
    }
    // Sectors and the later groups are set off by a blank line.
    if (g.type != SUM_REPAIRABLE && g.type != SUM_NON_REPAIR) ui->PrintLine("");
    ui->PrintLine(Msg(g.heading));
    do {
      ui->PrintLine(line.c_str());
    } while (items.Next(&line));
  }
  ui->PrintClose();
  return 1;
}
