/*
 * Builds and alters disk images for tests by composing shell commands, and looks for qemu-nbd
 * processes in /proc. The image builders hand their command to RunTool, with paths passed through
 * ShellQuote first, so failures are reported in one place. Positions and sizes are given in
 * 512-byte sectors and converted to the unit each tool expects. MakeDifferencingVhd is the
 * exception that edits bytes directly, without a shell.
 */
#include "tests/support/disk_tools.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

bool RunTool(const std::string& command) {
  // The command runs in a subshell, so an exit inside it cannot skip the removal of the temporary
  // file. Its output is shown only on failure, and its status is saved in s first because the
  // later commands would overwrite it.
  const std::string full =
      "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; out=$(mktemp); (" + command +
      ") >\"$out\" 2>&1; s=$?; [ $s -ne 0 ] && cat \"$out\" >&2; rm -f \"$out\"; exit $s";
  const int status = std::system(full.c_str());
  if (status != 0) std::fprintf(stderr, "the command failed (%d): %s\n", status, command.c_str());
  return status == 0;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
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
  // The script is an argument of printf %s, not its format, so percent signs and backslashes reach
  // sfdisk unchanged.
  return RunTool("truncate -s " + std::to_string(bytes) + " " + ShellQuote(path)) &&
         RunTool("printf %s " + ShellQuote(script) + " | sfdisk -q --no-reread --no-tell-kernel " +
                 ShellQuote(path));
}

bool FormatFat(const std::string& path, int bits, uint64_t first_sector, uint64_t sectors,
               const std::string& options) {
  // mkfs.fat takes the offset in sectors but the size in blocks of 1024 bytes, hence the halving:
  // 2880 sectors are passed as 1440. options is left unquoted so that it can hold several
  // arguments.
  return RunTool("mkfs.fat -F " + std::to_string(bits) + " --offset=" + std::to_string(first_sector) + " " +
                 options + " " + ShellQuote(path) + " " + std::to_string(sectors / 2));
}

std::string MtoolsImage(const std::string& path, uint64_t first_sector) {
  // mtools wants the offset in bytes: sector 63 becomes 32256.
  return "-i " + ShellQuote(path + "@@" + std::to_string(first_sector * 512));
}

bool FormatNtfs(const std::string& path, uint64_t first_sector, uint64_t sectors,
                const std::string& options) {
  const std::string volume = ShellQuote(path + ".ntfs");
  // The steps are joined by &&, so an unfinished volume is never copied in. conv=notrunc keeps the
  // rest of the disk behind the volume.
  return RunTool("truncate -s " + std::to_string(sectors * 512) + " " + volume +
                 " && mkntfs -q -F -Q -s 512 -p " + std::to_string(first_sector) + " -H 16 -S 63 " + options +
                 " " + volume + " && dd if=" + volume + " of=" + ShellQuote(path) + " bs=512 seek=" +
                 std::to_string(first_sector) + " conv=notrunc status=none && rm " + volume);
}

bool MakeDifferencingVhd(const std::string& path, const std::string& out) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string vhd = bytes.str();
  // Below 1024 bytes the copy at the start and the footer in the last 512 bytes would overlap.
  if (vhd.size() < 1024) return false;
  for (size_t footer : {size_t(0), vhd.size() - 512}) {
    vhd[footer + 63] = 4;  // the disk type, big-endian
    // The sum covers the footer's 512 bytes except 64 to 67, where the checksum itself is stored.
    // It must be taken after the type is changed.
    uint32_t sum = 0;
    for (size_t i = 0; i < 512; ++i)
      if (i < 64 || i >= 68) sum += static_cast<unsigned char>(vhd[footer + i]);
    // Stores the one's complement with the high byte first: a sum of 0x1234 gives FF FF ED CB.
    for (int i = 0; i < 4; ++i) vhd[footer + 64 + i] = char(~sum >> (24 - 8 * i));
  }
  std::ofstream(out, std::ios::binary) << vhd;
  return true;
}

std::vector<int> QemuNbdServerIds(const std::string& path) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (struct dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = text.str();
    // Arguments in cmdline are separated by NUL. Comparing nine bytes, the NUL included, requires
    // the first argument to be exactly qemu-nbd, not a longer name that starts with it. An ended
    // process not yet reaped has an empty cmdline and cannot match.
    if (line.compare(0, 9, std::string("qemu-nbd\0", 9)) == 0 && line.find(path) != std::string::npos)
      found.push_back(std::atoi(e->d_name));
  }
  closedir(proc);
  return found;
}

int QemuNbdServersOf(const std::string& path) {
  // QemuNbdServerIds answers an empty list both for no servers and for an unreadable /proc, so the
  // second case is told apart here.
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  closedir(proc);
  return int(QemuNbdServerIds(path).size());
}

bool QemuNbdServersEnd(const std::string& path) {
  // 500 rounds of 10 ms make the five seconds. An answer of -1 is not 0, so an unreadable process
  // table ends in false.
  for (int i = 0; i < 500; ++i) {
    if (QemuNbdServersOf(path) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
