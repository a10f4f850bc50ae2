// The disk tools that tests build images with, run through the shell:
// sfdisk, mkfs.fat, mkntfs, mtools and qemu-img, all without root. Each answers
// true when the command succeeded; a failure prints the command and what it
// said, so that a test's message shows why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs command with /bin/sh (mtools told to skip their geometry check;
// /usr/sbin, where sfdisk and mkfs.fat are, on the path of any user).
bool RunTool(const std::string& command);
// text quoted for /bin/sh.
std::string ShellQuote(const std::string& text);
// A zero-filled file of bytes, partitioned by sfdisk from script (the
// lines sfdisk reads on its input).
bool MakePartitionedDisk(const std::string& path, uint64_t bytes, const std::string& script);
// mkfs.fat -F bits on sectors 512-byte sectors from first_sector of path.
bool FormatFat(const std::string& path, int bits, uint64_t first_sector, uint64_t sectors,
               const std::string& options = "");
// mkntfs (quick, 512-byte sectors) on sectors 512-byte sectors from
// first_sector of path, made in a file beside it and copied in.
bool FormatNtfs(const std::string& path, uint64_t first_sector, uint64_t sectors,
                const std::string& options = "");
// The mtools image argument for the volume at first_sector of path: "-i 'path@@offset'".
std::string MtoolsImage(const std::string& path, uint64_t first_sector);
// A copy at out of the dynamic VHD at path with the disk type of a
// differencing one in both footers (their checksums made again): what
// qemu reads as if it had no parent.
bool MakeDifferencingVhd(const std::string& path, const std::string& out);
// The qemu-nbd processes whose command line names path (a server that has
// ended but was not reaped yet holds nothing and is not counted): their
// process ids, and their number (-1 when the process table cannot be read).
std::vector<int> QemuNbdServerIds(const std::string& path);
int QemuNbdServersOf(const std::string& path);
// Waits up to five seconds for them to end; true when none is left.
bool QemuNbdServersEnd(const std::string& path);
