// The names of FAT directory entries as the walk delivers them: long names
// from UTF-16, 8.3 names from the OEM code page, both converted to the
// character set the databases hold. A name that would break a DOS path
// (control bytes, '\', '/', ':', '*', '?', '"', '<', '>', '|') or that has no
// form in the character set is refused with the reason, and comes with each
// character that cannot be delivered shown as '?' (for the message that
// names what was passed over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/fat_volume.h"

// The checksum of an 11-byte 8.3 name that its long-name entries carry.
uint8_t FatShortNameChecksum(const unsigned char* name11);

// The long name of n UTF-16 units (up to the first zero unit) in charset.
FatProblem FatLongName(const uint16_t* units, size_t n, FatCharset charset, std::string* out);

// The 8.3 name of a directory entry's 11 name bytes: *stored as written
// ("README.TXT"), *shown with the entry's lower-case flags applied (bit 3
// the base, bit 4 the extension) as a listing shows it without a long name.
// A leading 0x05 stands for 0xE5.
FatProblem FatShortName(const unsigned char* name11, uint8_t case_flags, FatOemCodePage oem,
                        FatCharset charset, std::string* stored, std::string* shown);

// The 11 bytes of a volume label, trailing spaces removed; "" when they do
// not convert.
std::string FatLabel(const unsigned char* name11, FatOemCodePage oem, FatCharset charset);
