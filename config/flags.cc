/*
 * Holds the settings record and converts it to and from its stored bytes. StoreFlags and LoadFlags
 * each spell out the offsets, so a change of layout has to be made in both. Put32 and Get32 work
 * by shifts, which gives the same byte order on any host and needs no aligned access.
 */
#include "config/flags.h"

FLAGS_RECORD flags = InitialFlags();

namespace {

void Put32(unsigned char* out, std::size_t off, std::int32_t value) {
  // Shifting the unsigned copy is well defined for negative values too: -2 becomes 0xFFFFFFFE and
  // is stored as FE FF FF FF.
  std::uint32_t v = static_cast<std::uint32_t>(value);
  for (unsigned b = 0; b < 4; ++b) out[off + b] = static_cast<unsigned char>(v >> (8 * b));
}

std::int32_t Get32(const unsigned char* in, std::size_t off) {
  std::uint32_t v = 0;
  for (unsigned b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(in[off + b]) << (8 * b);
  return static_cast<std::int32_t>(v);
}

}  // namespace

FLAGS_RECORD InitialFlags() {
  FLAGS_RECORD r = {};
  r.sample_step = 5;
  r.companion_check = 1;
  return r;
}

void StoreFlags(const FLAGS_RECORD& r, unsigned char out[FLAGS_SIZE]) {
  Put32(out, 0, r.no_partition);
  Put32(out, 4, r.no_boot);
  Put32(out, 8, r.reserved_08);
  Put32(out, 12, r.extended_errors);
  Put32(out, 16, r.quiet);
  Put32(out, 20, r.report_to_file);
  Put32(out, 24, r.use_repair_db);
  Put32(out, 28, r.print_report);
  Put32(out, 32, r.reserved_20);
  // Low byte first: a step of 5 is stored as 05 00. These two bytes make the next field start at
  // 38.
  out[36] = static_cast<unsigned char>(r.sample_step & 0xFF);
  out[37] = static_cast<unsigned char>(r.sample_step >> 8);
  Put32(out, 38, r.beep);
  Put32(out, 42, r.big_beep);
  Put32(out, 46, r.reserved_2e);
  Put32(out, 50, r.turbo);
  Put32(out, 54, r.network_volume);
  Put32(out, 58, r.direct_dir_access);
  Put32(out, 62, r.companion_check);
  Put32(out, 66, r.signature_mode);
  Put32(out, 70, r.no_password);
}

FLAGS_RECORD LoadFlags(const unsigned char in[FLAGS_SIZE]) {
  // Not zeroed, so a field without a load line below would stay indeterminate.
  FLAGS_RECORD r;
  r.no_partition = Get32(in, 0);
  r.no_boot = Get32(in, 4);
  r.reserved_08 = Get32(in, 8);
  r.extended_errors = Get32(in, 12);
  r.quiet = Get32(in, 16);
  r.report_to_file = Get32(in, 20);
  r.use_repair_db = Get32(in, 24);
  r.print_report = Get32(in, 28);
  r.reserved_20 = Get32(in, 32);
  r.sample_step = static_cast<std::uint16_t>(in[36] | (in[37] << 8));
  r.beep = Get32(in, 38);
  r.big_beep = Get32(in, 42);
  r.reserved_2e = Get32(in, 46);
  r.turbo = Get32(in, 50);
  r.network_volume = Get32(in, 54);
  r.direct_dir_access = Get32(in, 58);
  r.companion_check = Get32(in, 62);
  r.signature_mode = Get32(in, 66);
  r.no_password = Get32(in, 70);
  return r;
}
