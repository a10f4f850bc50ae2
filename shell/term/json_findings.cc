/*
 * Turns the findings of a verify run into JSON Lines text. CollectFindings copies the engine's
 * summary lists into plain JsonFinding values, so the later steps need no engine handle.
 * FindingLine and SummaryLine each build one object around the same Common fields, and
 * WriteJsonFindings joins their lines and commits them as a file. The json type keeps insertion
 * order, so the order of assignments is the order of fields a reader sees.
 */
#include "shell/term/json_findings.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/finding_groups.h"
#include "fingerprint/strong_digest.h"
#include "fingerprint/summary_data.h"
#include "platform/output_file.h"
#include "platform/posix/dos_path.h"
#include "platform/stdio_file.h"
#include "run/report.h"
#include "support/hex_text.h"

namespace {

using json = nlohmann::ordered_json;

const FindingGroup* Group(int type) { return FindingGroupOf(static_cast<SUMMARY_TYPE>(type)); }

// The event code: the low half of the event identifier.
unsigned EventCode(const FindingGroup& g) { return static_cast<unsigned>(g.event_id & 0xFFFFUL); }

// name: the text; name_hex as well when it is not UTF-8.
void PutText(json& object, const char* name, const std::string& bytes) {
  object[name] = bytes;
  if (!IsUtf8(bytes)) object[std::string(name) + "_hex"] = HexText(bytes);
}

// The time is given in UTC; a time gmtime_r cannot convert leaves the 1970 text in place.
std::string Time(std::time_t t) {
  char text[32] = "1970-01-01T00:00:00Z";
  std::tm utc;
  if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

json Common(const JsonRun& run) {
  json o = json::object();
  o["time"] = Time(run.started);
  PutText(o, "database", run.database);
  // An empty or unconvertible database name leaves out database_native; the database field itself
  // is still written, perhaps empty.
  std::string native;
  if (!run.database.empty() && DosPathToNative(run.database.c_str(), &native))
    PutText(o, "database_native", native);
  return o;
}

std::string Line(const json& o) {
  // Bytes that are not UTF-8 were given in hex beside the text; here they
  // become U+FFFD instead of ending the program.
  return o.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// Decodes each sequence in full, because the lead byte alone cannot show overlong forms or
// surrogates. min is the smallest code that needs the length: C0 AF decodes to 0x2F, below 0x80,
// and is refused.
bool IsUtf8(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    unsigned char c = *p;
    int more;
    unsigned min;
    unsigned code;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // end - p counts the lead byte too, so E2 82 gives 2 with more equal to 2 and is refused
    // before reading past the end.
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // ED A0 80 decodes to 0xD800, the first surrogate, and fails here although its bytes have the
    // right form.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += more + 1;
  }
  return true;
}

std::vector<JsonFinding> CollectFindings(HFINGERFILE* h) {
  std::vector<JsonFinding> out;
  if (!h) return out;
  // One buffer serves both kinds of item: the sector group is read back as a struct, the other
  // groups as path text.
  union {
    char path[1024];
    SummarySectorStruct sector;
  } item;
  for (const FindingGroup& g : kFindingGroups) {
    std::memset(&item, 0, sizeof item);
    for (int ok = SummaryFirst(h, g.type, item.path); ok; ok = SummaryNext(h, g.type, item.path)) {
      JsonFinding f;
      f.summary_type = g.type;
      if (g.type == SUM_SECTORS) {
        f.is_sector = true;
        f.drive = item.sector.drive;
        f.cylinder = item.sector.cylinder;
        f.head = item.sector.head;
        f.sector = item.sector.sector;
        char text[256];
        FormatSectorLine(&item.sector, text);
        f.text = text;
      } else {
        // The length is bounded to 1023 bytes, so text without a terminator is not read past the
        // buffer.
        f.text.assign(item.path, strnlen(item.path, sizeof item.path - 1));
        // A changed-attributes line holds both values after the path.
        f.dos_path = g.type == SUM_ATTRIBUTES ? AttributesLinePath(f.text.c_str()) : f.text;
        f.has_native = DosPathToNative(f.dos_path.c_str(), &f.native_path);
      }
      out.push_back(f);
      // Cleared again before the next fetch, so a shorter item has no bytes of the previous one
      // behind it.
      std::memset(&item, 0, sizeof item);
    }
  }
  return out;
}

std::string FindingLine(const JsonRun& run, const JsonFinding& f) {
  json o = json::object();
  o["type"] = "finding";
  // A type missing from the group table still gives a line, as group "unknown" with event 0.
  const FindingGroup* g = Group(f.summary_type);
  o["group"] = g ? g->json_name : "unknown";
  o["event_id"] = g ? EventCode(*g) : 0;
  json common = Common(run);
  o.update(common);
  if (f.is_sector) {
    o["sector"] = {{"drive", f.drive}, {"cylinder", f.cylinder}, {"head", f.head}, {"sector", f.sector}};
  } else {
    PutText(o, "dos_path", f.dos_path);
    if (f.has_native) PutText(o, "native_path", f.native_path);
  }
  PutText(o, "text", f.text);
  return Line(o);
}

std::string SummaryLine(const JsonRun& run, int exit_code) {
  json o = json::object();
  o["type"] = "summary";
  json common = Common(run);
  o.update(common);
  o["verified"] = run.verified;
  o["complete"] = run.complete;
  o["sectors_not_checked"] = run.sectors_not_checked;
  json counts = json::object();
  // Zeros go in first, so each group appears in table order even without findings.
  for (const FindingGroup& g : kFindingGroups) counts[g.json_name] = 0;
  for (const JsonFinding& f : run.findings) {
    const FindingGroup* g = Group(f.summary_type);
    // A finding of an unknown type is left out of counts but is still part of the findings total
    // below.
    if (g) counts[g->json_name] = counts[g->json_name].get<int>() + 1;
  }
  o["counts"] = counts;
  o["findings"] = run.findings.size();
  o["files_unchanged"] = run.files_unchanged;
  o["files_changed"] = run.files_changed;
  o["exit_code"] = exit_code;
  return Line(o);
}

int WriteJsonFindings(const char* path, const JsonRun& run, int exit_code) {
  if (!path || !*path) return 0;
  std::string text;
  for (const JsonFinding& f : run.findings) text += FindingLine(run, f);
  text += SummaryLine(run, exit_code);
  OutputFile out(path);
  if (!out.stream()) return 0;
  // A short write returns before Commit and counts as failure.
  if (PlatformFwrite(text.data(), 1, text.size(), out.stream()) != text.size()) return 0;
  return out.Commit();
}
