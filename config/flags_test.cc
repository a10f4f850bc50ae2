/*
 * Pins the stored form of the settings record: field offsets and widths, byte order, and starting
 * values. Two parallel tables, one written by hand and one taken from the struct, are compared row
 * by row; a second test sends a filled record through StoreFlags and LoadFlags. Comparing the
 * record's own memory with the stored bytes succeeds on a little-endian host only.
 */
#include "config/flags.h"

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

namespace {

struct FieldAt {
  const char* name;
  std::size_t offset;
  std::size_t width;
};

// Expands to the three initialisers of a FieldAt. Neither offsetof nor sizeof reads the field, so
// its alignment does not matter here.
#define FIELD(f) #f, offsetof(FLAGS_RECORD, f), sizeof(FLAGS_RECORD::f)

// Offsets are literals rather than derived from the struct, so that moving a field makes the test
// fail.
const FieldAt kLayout[] = {
    {"no_partition", 0, 4},
    {"no_boot", 4, 4},
    {"reserved_08", 8, 4},
    {"extended_errors", 12, 4},
    {"quiet", 16, 4},
    {"report_to_file", 20, 4},
    {"use_repair_db", 24, 4},
    {"print_report", 28, 4},
    {"reserved_20", 32, 4},
    {"sample_step", 36, 2},
    {"beep", 38, 4},
    {"big_beep", 42, 4},
    {"reserved_2e", 46, 4},
    {"turbo", 50, 4},
    {"network_volume", 54, 4},
    {"direct_dir_access", 58, 4},
    {"companion_check", 62, 4},
    {"signature_mode", 66, 4},
    {"no_password", 70, 4},
};

const FieldAt kActual[] = {
    {FIELD(no_partition)},    {FIELD(no_boot)},        {FIELD(reserved_08)},    {FIELD(extended_errors)},
    {FIELD(quiet)},           {FIELD(report_to_file)}, {FIELD(use_repair_db)},  {FIELD(print_report)},
    {FIELD(reserved_20)},     {FIELD(sample_step)},    {FIELD(beep)},           {FIELD(big_beep)},
    {FIELD(reserved_2e)},     {FIELD(turbo)},          {FIELD(network_volume)}, {FIELD(direct_dir_access)},
    {FIELD(companion_check)}, {FIELD(signature_mode)}, {FIELD(no_password)},
};

TEST(FlagsRecord, EveryFieldSitsAtItsStoredOffset) {
  ASSERT_EQ(sizeof(FLAGS_RECORD), 74u);
  // An assertion that stops the test, because the loop below indexes both tables with one counter.
  ASSERT_EQ(sizeof kLayout / sizeof kLayout[0], sizeof kActual / sizeof kActual[0]);
  // The end of the previous field. After sample_step it is 36 + 2 = 38, which is where beep must
  // start.
  std::size_t next = 0;
  for (std::size_t i = 0; i < sizeof kLayout / sizeof kLayout[0]; ++i) {
    SCOPED_TRACE(kLayout[i].name);
    EXPECT_STREQ(kActual[i].name, kLayout[i].name);
    EXPECT_EQ(kActual[i].offset, kLayout[i].offset);
    EXPECT_EQ(kActual[i].width, kLayout[i].width);
    EXPECT_EQ(kLayout[i].offset, next) << "no gap between fields";
    next = kLayout[i].offset + kLayout[i].width;
  }
  EXPECT_EQ(next, 74u);
}

// Each field gets a distinct value; its little-endian bytes must land at its
// offset, and reading the bytes back gives the same record.
TEST(FlagsRecord, StoredBytesAreLittleEndianAtTheFieldOffsets) {
  FLAGS_RECORD r = {};
  r.no_partition = 0x01020304;
  r.no_boot = 0x11121314;
  r.reserved_08 = 0x21222324;
  r.extended_errors = 0x31323334;
  r.quiet = 0x41424344;
  r.report_to_file = 0x51525354;
  r.use_repair_db = 0x61626364;
  r.print_report = 0x71727374;
  r.reserved_20 = -2;
  r.sample_step = 0xA1A2;
  r.beep = 0x0B0C0D0E;
  r.big_beep = 0x1B1C1D1E;
  r.reserved_2e = 0x2B2C2D2E;
  r.turbo = 0x3B3C3D3E;
  r.network_volume = 0x4B4C4D4E;
  r.direct_dir_access = 0x5B5C5D5E;
  r.companion_check = 0x6B6C6D6E;
  r.signature_mode = 3;
  r.no_password = 0x7B7C7D7E;

  unsigned char bytes[FLAGS_SIZE];
  StoreFlags(r, bytes);
  // 0x01020304 has to put 04 at offset 0 and 01 at offset 3, so a reversed byte order cannot pass.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  // -2 is 0xFFFFFFFE, which checks that a negative value keeps its sign bytes.
  EXPECT_EQ(bytes[32], 0xFE);
  EXPECT_EQ(bytes[35], 0xFF);
  EXPECT_EQ(bytes[36], 0xA2);
  EXPECT_EQ(bytes[37], 0xA1);
  EXPECT_EQ(bytes[38], 0x0E);
  EXPECT_EQ(bytes[41], 0x0B);
  EXPECT_EQ(bytes[66], 3);
  EXPECT_EQ(bytes[67], 0);
  EXPECT_EQ(bytes[70], 0x7E);
  EXPECT_EQ(bytes[73], 0x7B);

  // In memory the record is the same bytes (it is written whole).
  EXPECT_EQ(std::memcmp(&r, bytes, FLAGS_SIZE), 0);

  FLAGS_RECORD back = LoadFlags(bytes);
  // The packed record has no padding, so comparing memory compares exactly the fields.
  EXPECT_EQ(std::memcmp(&back, &r, FLAGS_SIZE), 0);
}

TEST(FlagsRecord, InitialValues) {
  FLAGS_RECORD r = InitialFlags();
  EXPECT_EQ(+r.sample_step, 5);
  EXPECT_EQ(+r.companion_check, 1);
  EXPECT_EQ(+r.signature_mode, 0);
  EXPECT_EQ(+r.turbo, 0);
  EXPECT_EQ(+r.use_repair_db, 0);
  EXPECT_EQ(+r.no_password, 0);
}

}  // namespace
