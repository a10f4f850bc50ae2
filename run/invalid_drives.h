// The drive test of the start points, made before a run.
#pragma once

// 1 when an entry of directories_to_scan lies on a drive that does not
// exist: the user has then been told (message 116 with the letter, caption
// 40, owned by the main window), a close request has been posted and a quit
// with code 1 requested. The caller sets exit_pressed, which belongs to the
// run driver, before the window handles the close request. Else 0.
int InvalidDrives();
// The first entry of list whose drive is missing, by its first character
// (0 when every drive exists or the list is empty).
char FirstMissingDrive(const char* list);
// The letter of the drive holding path when path has the form "X:..." and
// that drive does not exist (or is not mapped), else 0.
char MissingDriveOf(const char* path);
