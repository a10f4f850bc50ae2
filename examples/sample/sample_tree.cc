/*
 * Writes the sample tree and disk image, then changes them in place. WriteSample takes its bytes
 * from the program generators and stores them through WriteBytes. Infect runs the single changes
 * on that tree, most of which read a whole file, edit it in memory and write it back. Results are
 * 1 or 0, so the steps chain with && and stop at the first failure.
 */
#include "examples/sample/sample_tree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "examples/sample/sample_programs.h"

namespace fs = std::filesystem;

namespace {

// Large enough for the boot sector at sector 63, and above the 128 sectors that DiskImage raises
// smaller values to.
const unsigned kDiskSectors = 256;

}  // namespace

// Infect names several of these paths, so renaming or dropping one here means changing it there
// and in InfectionList too.
std::vector<SampleFile> SampleFiles() {
  return {
      {"AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS;C:\\TOOLS\r\nHELLO\r\n"},
      {"CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n"},
      {"README.TXT", "The Sentrine II sample drive. Its programs are tiny but real DOS programs.\r\n"},
      {"DOS/HELLO.COM", MessageCom("Hello from the Sentrine II sample.")},
      {"DOS/COUNT.COM", CountCom()},
      {"TOOLS/GREET.EXE", MessageExe("Greetings from an EXE program of the sample.")},
      {"TOOLS/OLDTOOL.COM", MessageCom("An old tool that is going to be deleted.")},
      {"GAMES/MAZE.EXE", MessageExe("MAZE: you are in a maze of little twisty passages.")},
      {"GAMES/QUIZ.EXE", MessageExe("QUIZ: what is the first sector of a hard disk called?")},
  };
}

// Returns 0 and leaves *bytes alone when the file cannot be opened; an empty file succeeds with an
// empty string.
int ReadBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof() ? 1 : 0;
}

int WriteBytes(const std::string& path, const std::string& bytes) {
  // The error code is not looked at: if the directory could not be made, opening the file fails
  // below.
  std::error_code ec;
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing before the check flushes the buffer, so a write that fails only then still gives 0.
  out.close();
  return out.good() ? 1 : 0;
}

int WriteSample(const std::string& dir) {
  for (const SampleFile& f : SampleFiles())
    if (!WriteBytes(dir + "/c/" + f.path, f.bytes)) return 0;
  return WriteBytes(dir + "/disk.img", DiskImage(kDiskSectors));
}

std::string AddedCode() {
  std::string code;
  // call $+3; pop bp: the usual way to find where it runs.
  for (int b : {0xE8, 0x00, 0x00, 0x5D, 0x90, 0x90, 0x90}) code += char(b);
  code += "[SAMPLE INFECTION - harmless bytes standing in for a virus]";
  code += std::string(64, '\x90');
  return code;
}

int AppendCode(const std::string& path) {
  std::string bytes;
  // The jump overwrites three bytes, so a shorter file is refused. For HELLO.COM, 49 bytes long,
  // rel is 46 and the file starts E9 2E 00.
  if (!ReadBytes(path, &bytes) || bytes.size() < 3) return 0;
  // The program now starts with a jump to the appended code.
  unsigned rel = unsigned(bytes.size() - 3);
  bytes[0] = char(0xE9);
  bytes[1] = char(rel & 0xFF);
  bytes[2] = char((rel >> 8) & 0xFF);
  return WriteBytes(path, bytes + AddedCode());
}

int PrependCode(const std::string& path) {
  std::string bytes;
  if (!ReadBytes(path, &bytes)) return 0;
  return WriteBytes(path, AddedCode() + AddedCode() + bytes);
}

int OverwriteMiddle(const std::string& path) {
  std::string bytes;
  if (!ReadBytes(path, &bytes) || bytes.size() < 64) return 0;
  std::string code = AddedCode();
  size_t at = bytes.size() / 2;
  // The file keeps its size: the code is cut to what fits behind the middle. A 100-byte file takes
  // 50 of the 130 bytes.
  bytes.replace(at, std::min(code.size(), bytes.size() - at), code.substr(0, bytes.size() - at));
  return WriteBytes(path, bytes);
}

int ChangeBootSector(const std::string& image) {
  std::string disk;
  if (!ReadBytes(image, &disk) || disk.size() < kBootSectorOffset + 512) return 0;
  const std::string code =
      "\xFA\xEB\xFE"
      "[SAMPLE INFECTION of the boot sector]";
  // 0x3E is where the sector's opening jump (EB 3C) lands. The 40 bytes leave the parameter block
  // before them and the 55 AA signature at 510 as they were.
  disk.replace(kBootSectorOffset + 0x3E, code.size(), code);
  return WriteBytes(image, disk);
}

std::vector<std::string> InfectionList() {
  return {
      "C:\\DOS\\HELLO.COM     code appended, its first bytes made a jump to it",
      "C:\\DOS\\COUNT.COM     code put in front of the program",
      "C:\\GAMES\\QUIZ.EXE    overwritten in the middle",
      "C:\\GAMES\\MAZE.COM    a companion, run instead of MAZE.EXE",
      "C:\\TOOLS\\OLDTOOL.COM deleted",
      "C:\\TOOLS\\NEWTOOL.EXE a new program",
      "boot sector          its code changed",
  };
}

// Needs a freshly written sample. remove gives false for a missing file, so a second run stops at
// OLDTOOL.COM, after changing the programs before it again.
int Infect(const std::string& dir) {
  const std::string c = dir + "/c/";
  std::error_code ec;
  return AppendCode(c + "DOS/HELLO.COM") && PrependCode(c + "DOS/COUNT.COM") &&
         OverwriteMiddle(c + "GAMES/QUIZ.EXE") &&
         WriteBytes(c + "GAMES/MAZE.COM", MessageCom("A companion program running in place of MAZE.EXE.")) &&
         fs::remove(c + "TOOLS/OLDTOOL.COM", ec) &&
         WriteBytes(c + "TOOLS/NEWTOOL.EXE", MessageExe("A new program nobody has checked yet.")) &&
         ChangeBootSector(dir + "/disk.img");
}
