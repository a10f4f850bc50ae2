// Arbitrary argument texts and profile files through the switch parser and
// the three run-settings readers. Input: first byte picks the character set
// (odd: double-byte), then the argument text up to the first zero byte, then
// the profile file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/profile_file.h"
#include "config/readers.h"
#include "config/run_settings.h"
#include "support/dbcs_string.h"

namespace {

std::string profile;

std::size_t FuzzProfile(const char*, const char* section, const char* key, char* out, std::size_t size) {
  return ProfileLookup(profile.data(), profile.size(), section, key, out, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetDbcsCodePage((data[0] & 1) ? 932 : 0);
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t rest = size - 1;
  const void* zero = std::memchr(text, 0, rest);
  const std::size_t arg_len = zero ? static_cast<const char*>(zero) - text : rest;
  const std::string args(text, arg_len);
  profile.assign(arg_len < rest ? text + arg_len + 1 : text + rest, arg_len < rest ? rest - arg_len - 1 : 0);

  ResetConfigForTests();
  SetProfileReader(FuzzProfile);
  std::strcpy(selfpath, "C:\\SENTRINE\\");
  SetProcessCommandLine(("prog " + args + " /INI=P").c_str());

  arguments = new (MEMORY_FAR) DOSParameters(param_table);
  if (arguments && !arguments->FindSwitch(TOKEN_HELP, nullptr)) {
    ReadIntegrityCheckParameters();
    ReadParameters();
    ReadNonMaskableParameters();
    CheckDrives(args.c_str(), profile.c_str());
    char word[16];
    int pos = 0;
    while (args.c_str()[pos]) Parameters::GetWord(args.c_str(), word, sizeof word, &pos);
  }
  ResetConfigForTests();
  return 0;
}
