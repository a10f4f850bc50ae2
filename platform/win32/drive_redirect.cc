/*
 * Keeps two process-wide tables, a directory for each drive letter and an image for each sector
 * drive number, where an empty string means no redirection. Changes to the letter table bring
 * any_drive up to date, so W32Path can hand a path straight back while no letter is set.
 */
#include "platform/win32/drive_redirect.h"

#include <cctype>
#include <cstring>

namespace {

std::string drives[26];
std::string sector_drives[256];
bool any_drive = false;

void Recount() {
  any_drive = false;
  for (const std::string& d : drives)
    if (!d.empty()) any_drive = true;
}

int LetterIndex(char letter) {
  const int up = std::toupper(static_cast<unsigned char>(letter));
  return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
}

}  // namespace

void RedirectDrive(char letter, const char* dir) {
  const int at = LetterIndex(letter);
  if (at < 0) return;
  drives[at] = dir ? dir : "";
  // "X:\" and "X:" both name the root: the target keeps no separator of its
  // own at the end, the rest of the path brings it.
  while (drives[at].size() > 1 && (drives[at].back() == '\\' || drives[at].back() == '/'))
    drives[at].pop_back();
  Recount();
}

void RedirectSectorDrive(unsigned char drive, const char* image) {
  sector_drives[drive] = image ? image : "";
}

void RedirectNothing() {
  for (std::string& d : drives) d.clear();
  for (std::string& d : sector_drives) d.clear();
  any_drive = false;
}

const char* W32Path(const char* path, std::string* room) {
  if (!any_drive || !path || !path[0] || path[1] != ':') return path;
  const int at = LetterIndex(path[0]);
  if (at < 0 || drives[at].empty()) return path;
  const char* rest = path + 2;
  *room = drives[at];
  // With C: led to D:\T, both "C:\A" and "C:A" become "D:\T\A".
  if (*rest != '\\' && *rest != '/') *room += '\\';
  *room += rest;
  // The result points into room, so it lasts only while room does.
  return room->c_str();
}

const char* RedirectedSectorDrive(unsigned char drive) {
  return sector_drives[drive].empty() ? nullptr : sector_drives[drive].c_str();
}
