#include "tests/support/disk_tools.h"

#include <cstdio>
#include <cstdlib>

bool RunTool(const std::string& command) {
  const std::string full =
      "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; out=$(mktemp); (" + command +
      ") >\"$out\" 2>&1; s=$?; [ $s -ne 0 ] && cat \"$out\" >&2; rm -f \"$out\"; exit $s";
  const int status = std::system(full.c_str());
  if (status != 0) std::fprintf(stderr, "the command failed (%d): %s\n", status, command.c_str());
  return status == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool MakePartitionedDisk(const std::string& path, uint64_t bytes, const std::string& script) {
  return RunTool("truncate -s " + std::to_string(bytes) + " " + ShellQuote(path)) &&
         RunTool("printf %s " + ShellQuote(script) + " | sfdisk -q --no-reread --no-tell-kernel " +
                 ShellQuote(path));
}

bool FormatFat(const std::string& path, int bits, uint64_t first_sector, uint64_t sectors,
               const std::string& options) {
  return RunTool("mkfs.fat -F " + std::to_string(bits) + " --offset=" + std::to_string(first_sector) + " " +
                 options + " " + ShellQuote(path) + " " + std::to_string(sectors / 2));
}

std::string MtoolsImage(const std::string& path, uint64_t first_sector) {
  return "-i " + ShellQuote(path + "@@" + std::to_string(first_sector * 512));
}

bool FormatNtfs(const std::string& path, uint64_t first_sector, uint64_t sectors,
                const std::string& options) {
  const std::string volume = ShellQuote(path + ".ntfs");
  return RunTool("truncate -s " + std::to_string(sectors * 512) + " " + volume +
                 " && mkntfs -q -F -Q -s 512 -p " + std::to_string(first_sector) + " -H 16 -S 63 " + options +
                 " " + volume + " && dd if=" + volume + " of=" + ShellQuote(path) + " bs=512 seek=" +
                 std::to_string(first_sector) + " conv=notrunc status=none && rm " + volume);
}
