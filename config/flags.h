// The run settings record `flags`: signature and output options that a create
// run stores in the fingerprint database byte for byte and a verify run loads
// back. The layout is packed and little-endian: the 16-bit `sample_step` at
// offset 36 leaves every later field unaligned. Move it to and from stored
// bytes only with StoreFlags / LoadFlags, never by casting over file bytes.
// Read fields by value: a reference or pointer to an unaligned field (as a
// test macro binds, EXPECT_EQ(flags.turbo, 1)) is undefined; write
// EXPECT_EQ(+flags.turbo, 1).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FLAGS_RECORD {
  std::int32_t no_partition;       //  0 "/NOPART": skip the partition sector
  std::int32_t no_boot;            //  4 "/NOBOOT": skip the boot sectors
  std::int32_t reserved_08;        //  8 never set
  std::int32_t extended_errors;    // 12 "/EXTERROR"
  std::int32_t quiet;              // 16 "/QUIET", "/Q"
  std::int32_t report_to_file;     // 20 "/REPORT=", "/REPORT"
  std::int32_t use_repair_db;      // 24 cleared when the repair database cannot be made
  std::int32_t print_report;       // 28 "/PRINTOUT"
  std::int32_t reserved_20;        // 32 never set
  std::uint16_t sample_step;       // 36 "/N=": every n-th byte is signed (1..9)
  std::int32_t beep;               // 38 "/BEEP", "/BIGBEEP"
  std::int32_t big_beep;           // 42 "/BIGBEEP"
  std::int32_t reserved_2e;        // 46 never set
  std::int32_t turbo;              // 50 head and tail of long files only
  std::int32_t network_volume;     // 54 "/NETVOL": unreadable files are skipped
  std::int32_t direct_dir_access;  // 58 always 1
  std::int32_t companion_check;    // 62 0 with "/NOCOMPAN"
  std::int32_t signature_mode;     // 66 0 sizes, 1 whole sum, 2 checksum, 3 DES
  std::int32_t no_password;        // 70 "/NOPSW": the default signature key is used
};
#pragma pack(pop)

const std::size_t FLAGS_SIZE = 74;
static_assert(sizeof(FLAGS_RECORD) == FLAGS_SIZE, "the stored settings record is 74 bytes");

// signature_mode values.
enum SIGNATURE_MODE { SIGN_SIZES = 0, SIGN_WHOLE_SUM = 1, SIGN_CHECKSUM = 2, SIGN_DES = 3 };

// The process-wide run settings record.
extern FLAGS_RECORD flags;

// The record before any switch is read: all zero but sample_step 5 and
// companion_check 1.
FLAGS_RECORD InitialFlags();

// The record as its 74 stored bytes (little-endian, packed).
void StoreFlags(const FLAGS_RECORD& record, unsigned char out[FLAGS_SIZE]);
// The record from its 74 stored bytes.
FLAGS_RECORD LoadFlags(const unsigned char in[FLAGS_SIZE]);
