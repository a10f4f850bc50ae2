// Profile (INI) file lookup: the value of one key in one section.
//
// Rules: section and key names compare without regard to case; the first
// occurrence of the key in a section of that name wins; lines starting with
// ";" are comments; blanks around the key and the value are dropped; a value
// wholly enclosed in double quotes or in apostrophes loses them; the value is
// cut to the caller's buffer (at most size - 1 characters). A missing or
// unreadable file, a missing section or key all give an empty value.
#pragma once

#include <cstddef>

// Looks key up in the size bytes of an INI text; the value goes to out
// (out_size bytes, always terminated). Answers the value's length.
std::size_t ProfileLookup(const char* data, std::size_t size, const char* section, const char* key, char* out,
                          std::size_t out_size);

// Reads key of section from the profile file (a DOS or native path; a name
// without a directory is used as given, that is relative to the current
// directory on POSIX). Answers the value's length.
typedef std::size_t (*ProfileReader)(const char* file, const char* section, const char* key, char* out,
                                     std::size_t out_size);

// The reader in use: ReadProfileFile unless another is installed (a Win32
// front end may install one over GetPrivateProfileStringA).
std::size_t GetProfileValue(const char* file, const char* section, const char* key, char* out,
                            std::size_t out_size);
void SetProfileReader(ProfileReader reader);  // null: ReadProfileFile

// The built-in reader: loads the file through PlatformFopen (at most
// PROFILE_FILE_LIMIT bytes; the rest is not read) and uses ProfileLookup.
std::size_t ReadProfileFile(const char* file, const char* section, const char* key, char* out,
                            std::size_t out_size);
const std::size_t PROFILE_FILE_LIMIT = 1 << 20;
