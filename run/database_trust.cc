#include "run/database_trust.h"

#include <cstdio>
#include <cstring>

#include "config/flags.h"
#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/finger_seen.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/file_ownership.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/refuse_run.h"
#include "run/run_state.h"

namespace {

// Records series as the last one used of the database at path; a note
// names the record when it could not be written.
void Record(const char* path, const FingerSeries& series) {
  if (WriteFingerSeen(path, series)) return;
  char record[260], text[256];
  if (!FingerSeenPath(path, record)) std::strcpy(record, DatabaseDirectory());
  FormatMessageText(text, sizeof text, kMsgSeenNotRecorded, record);
  ActiveUi()->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
}

bool SameSeries(const FingerSeries& a, const FingerSeries& b) {
  return a.created == b.created && a.generation == b.generation &&
         std::memcmp(a.salt, b.salt, sizeof a.salt) == 0;
}

}  // namespace

int DatabasesOpenToOthers() {
  char which[260];
  for (const char* path : {static_cast<const char*>(CRCName), static_cast<const char*>(RepairName)}) {
    if (path[0] && OpenToOthers(path, which)) {
      RefuseRun(kMsgDbOpenToOthers, which);
      ActiveUi()->CloseNow();
      return 1;
    }
  }
  return 0;
}

int DatabaseTrusted(HFINGERFILE* h, bool password_given) {
  const DB_AUTH auth = DatabaseAuthentication(h);
  // The settings InitFinger restored say how the database was keyed.
  if (flags.no_password && password_given) {
    RefuseRun(kMsgDbWithoutPassword, CRCName);
    return 0;
  }
  if (require_authenticated && (auth != DB_AUTH_VALID || flags.no_password)) {
    RefuseRun(kMsgDbNotKeyedRequired, CRCName);
    return 0;
  }
  const FingerSeries now = DatabaseSeries(h);
  FingerSeries last;
  const bool seen = ReadFingerSeen(CRCName, &last) == 1;
  if (seen && FingerSeriesOlder(now, last)) {
    RefuseRun(kMsgDbRolledBack, CRCName);
    return 0;
  }
  // Only a database whose block holds says where its series stands.
  if (auth == DB_AUTH_VALID && (!seen || !SameSeries(now, last))) Record(CRCName, now);
  return 1;
}

void TellAccepted(HFINGERFILE* h, unsigned accepted_message) {
  char text[256];
  if (DatabaseAuthentication(h) == DB_AUTH_VALID) {
    Record(CRCName, DatabaseSeries(h));
    std::snprintf(text, sizeof text, "%s", Msg(accepted_message));
  } else {
    FormatMessageText(text, sizeof text, kMsgAcceptedUnauthenticated, CRCName);
  }
  ActiveUi()->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK);
}

void NoteDatabaseCreated(const char* path) {
  FingerSeries series;
  if (FingerSeriesOfFile(path, &series)) Record(path, series);
}
