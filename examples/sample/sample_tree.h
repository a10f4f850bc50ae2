// The bundled sample: a drive C: tree with a few DOS programs and other files,
// and a disk image for the first hard disk; and the changes a virus would
// make to them, for showing what a verify run finds.
#pragma once

#include <string>
#include <vector>

struct SampleFile {
  std::string path;  // relative to the drive's directory, '/' between parts
  std::string bytes;
};

// The files of drive C:.
std::vector<SampleFile> SampleFiles();
// Writes the sample into dir: the tree under dir/c, the image as
// dir/disk.img. 1 on success.
int WriteSample(const std::string& dir);

// What Infect does, one line per change, for telling the user.
std::vector<std::string> InfectionList();
// Changes the sample in dir the ways viruses do:
// - DOS/HELLO.COM: code appended, the first bytes replaced by a jump to it;
// - DOS/COUNT.COM: code put in front of the program;
// - GAMES/QUIZ.EXE: overwritten in the middle (cannot be repaired);
// - GAMES/MAZE.COM: a companion beside GAMES/MAZE.EXE, run in its place;
// - TOOLS/OLDTOOL.COM: deleted;
// - TOOLS/NEWTOOL.EXE: a new program;
// - disk.img: the boot sector's code changed.
// 1 on success.
int Infect(const std::string& dir);

// The single changes, on one file each.
int AppendCode(const std::string& path);
int PrependCode(const std::string& path);
int OverwriteMiddle(const std::string& path);
int ChangeBootSector(const std::string& image);
// The bytes the changes add: a stand-in for a virus, marked as such; it
// does nothing but return to the program.
std::string AddedCode();

// Whole-file helpers.
int ReadBytes(const std::string& path, std::string* bytes);
int WriteBytes(const std::string& path, const std::string& bytes);
