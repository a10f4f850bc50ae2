// File repair on a disk image drive, with the repair's own steps unchanged:
// the repair builds its candidate beside the file, checks it, and swaps it
// in by three moves (repair/repair_candidate.h). On an image drive the new
// names live here, each standing for a host temporary file, and the moves
// are bookkeeping, until the candidate moves onto the program's own name:
// then its bytes are written into the program's clusters in place, under
// the image's undo journal (platform/posix/image_host_file.h), and the name
// the changed program was moved aside to stands for nothing any more.
//
// A name that is neither staged nor a file of the volume is free; nothing
// but a staged name can be created, removed or renamed on an image drive.
#pragma once

#include <cstdio>
#include <string>

#include "platform/image_repair_problem.h"

// PlatformFopen of a name on an image drive: creates a staged file
// ("w" modes; "x" or not, a name that exists is refused) or opens a staged
// one; null for anything else.
std::FILE* StagedFopen(const char* dos_path, const char* mode);
// CreateTempFileBeside for a name on an image drive: a new staged name in
// its directory.
int StagedTempBeside(const char* beside, const char* prefix, char* out);
// PlatformMove when either name is on an image drive.
int StagedMove(const char* from, const char* to);
// PlatformReplace when either name is on an image drive: a staged file
// onto a file of the volume writes its bytes in place under the journal.
int StagedReplace(const char* from, const char* to);
// PlatformRemove of a name on an image drive.
int StagedRemove(const char* dos_path);
// The host file a staged name stands for; false when the name is not staged.
bool StagedNative(const char* dos_path, std::string* native);
