#include "config/flags.h"

#include "support/byte_reader.h"

FLAGS_RECORD flags = InitialFlags();

FLAGS_RECORD InitialFlags() {
  FLAGS_RECORD r = {};
  r.sample_step = 5;
  r.companion_check = 1;
  return r;
}

void StoreFlags(const FLAGS_RECORD& r, unsigned char out[FLAGS_SIZE]) {
  // The fields one after another, in the record's order and widths.
  ByteWriter w(out, FLAGS_SIZE);
  w.U32(static_cast<std::uint32_t>(r.no_partition));
  w.U32(static_cast<std::uint32_t>(r.no_boot));
  w.U32(static_cast<std::uint32_t>(r.reserved_08));
  w.U32(static_cast<std::uint32_t>(r.extended_errors));
  w.U32(static_cast<std::uint32_t>(r.quiet));
  w.U32(static_cast<std::uint32_t>(r.report_to_file));
  w.U32(static_cast<std::uint32_t>(r.use_repair_db));
  w.U32(static_cast<std::uint32_t>(r.print_report));
  w.U32(static_cast<std::uint32_t>(r.reserved_20));
  w.U16(r.sample_step);
  w.U32(static_cast<std::uint32_t>(r.beep));
  w.U32(static_cast<std::uint32_t>(r.big_beep));
  w.U32(static_cast<std::uint32_t>(r.reserved_2e));
  w.U32(static_cast<std::uint32_t>(r.turbo));
  w.U32(static_cast<std::uint32_t>(r.network_volume));
  w.U32(static_cast<std::uint32_t>(r.direct_dir_access));
  w.U32(static_cast<std::uint32_t>(r.companion_check));
  w.U32(static_cast<std::uint32_t>(r.signature_mode));
  w.U32(static_cast<std::uint32_t>(r.no_password));
}

FLAGS_RECORD LoadFlags(const unsigned char in[FLAGS_SIZE]) {
  FLAGS_RECORD r;
  ByteReader b(in, FLAGS_SIZE);
  std::uint32_t v = 0;
  b.U32(&v);
  r.no_partition = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.no_boot = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.reserved_08 = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.extended_errors = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.quiet = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.report_to_file = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.use_repair_db = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.print_report = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.reserved_20 = static_cast<std::int32_t>(v);
  b.U16(&r.sample_step);
  b.U32(&v);
  r.beep = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.big_beep = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.reserved_2e = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.turbo = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.network_volume = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.direct_dir_access = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.companion_check = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.signature_mode = static_cast<std::int32_t>(v);
  b.U32(&v);
  r.no_password = static_cast<std::int32_t>(v);
  return r;
}
