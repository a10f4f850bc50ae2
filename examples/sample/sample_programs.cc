#include "examples/sample/sample_programs.h"

#include <initializer_list>

namespace {

// Appends machine code or data bytes (a literal would stop at a zero byte).
void Op(std::string& s, std::initializer_list<int> bytes) {
  for (int b : bytes) s += char(b);
}

void Word(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

void PutWord(std::string& s, size_t at, unsigned v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}

void PutDword(std::string& s, size_t at, unsigned long v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Code that prints the '$'-terminated text following it at offset base +
// 12 (DS already addressing it) and ends the program.
std::string PrintAndExit(unsigned base, const std::string& text) {
  std::string c;
  Op(c, {0xBA});  // mov dx, text
  Word(c, base + 12);
  Op(c, {0xB4, 0x09});        // mov ah, 09h      (print string)
  Op(c, {0xCD, 0x21});        // int 21h
  Op(c, {0xB8, 0x00, 0x4C});  // mov ax, 4C00h    (end, code 0)
  Op(c, {0xCD, 0x21});        // int 21h
  c += text + "\r\n$";
  return c;
}

}  // namespace

std::string MessageCom(const std::string& text) { return PrintAndExit(0x100, text); }

std::string CountCom() {
  std::string c;
  Op(c, {0xB9, 0x0A, 0x00});  // 100 mov cx, 10
  Op(c, {0xB2, 0x30});        // 103 mov dl, '0'
  Op(c, {0xB4, 0x02});        // 105 mov ah, 02h     (print character)
  Op(c, {0xCD, 0x21});        // 107 int 21h
  Op(c, {0x52});              // 109 push dx
  Op(c, {0xB2, 0x0D});        // 10A mov dl, 0Dh
  Op(c, {0xB4, 0x02});        // 10C mov ah, 02h
  Op(c, {0xCD, 0x21});        // 10E int 21h
  Op(c, {0xB2, 0x0A});        // 110 mov dl, 0Ah
  Op(c, {0xB4, 0x02});        // 112 mov ah, 02h
  Op(c, {0xCD, 0x21});        // 114 int 21h
  Op(c, {0x5A});              // 116 pop dx
  Op(c, {0xFE, 0xC2});        // 117 inc dl
  Op(c, {0xE2, 0xEA});        // 119 loop 105h
  Op(c, {0xB8, 0x00, 0x4C});  // 11B mov ax, 4C00h
  Op(c, {0xCD, 0x21});        // 11E int 21h
  c += "COUNT prints the digits from 0 to 9. Part of the Sentrine II sample.";
  return c;
}

std::string MessageExe(const std::string& text) {
  // The load module: DS = CS, then print and end.
  std::string module;
  Op(module, {0x0E, 0x1F});  // push cs; pop ds
  std::string body;
  Op(body, {0xBA});  // mov dx, text (offset 14 in the module)
  Word(body, 14);
  Op(body, {0xB4, 0x09, 0xCD, 0x21});        // mov ah, 09h; int 21h
  Op(body, {0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov ax, 4C00h; int 21h
  module += body + text + "\r\n$";

  const unsigned header = 512;
  unsigned long size = header + module.size();
  std::string exe(header, '\0');
  exe[0] = 'M';
  exe[1] = 'Z';
  PutWord(exe, 2, unsigned(size % 512));                  // bytes in the last page
  PutWord(exe, 4, unsigned((size + 511) / 512));          // pages
  PutWord(exe, 6, 0);                                     // relocations
  PutWord(exe, 8, header / 16);                           // header paragraphs
  PutWord(exe, 10, 0x10);                                 // minimum extra paragraphs: the stack
  PutWord(exe, 12, 0xFFFF);                               // maximum
  PutWord(exe, 14, unsigned((module.size() + 15) / 16));  // SS: right behind the module
  PutWord(exe, 16, 0x100);                                // SP
  PutWord(exe, 18, 0);                                    // checksum
  PutWord(exe, 20, 0);                                    // IP
  PutWord(exe, 22, 0);                                    // CS
  PutWord(exe, 24, 0x1C);                                 // relocation table
  PutWord(exe, 26, 0);                                    // overlay
  return exe + module;
}

std::string DiskImage(unsigned sectors) {
  if (sectors < 128) sectors = 128;
  std::string disk(size_t(sectors) * 512, '\0');
  // Partition sector: a boot loader that only says it is a sample, the
  // table, the signature.
  // cli; xor ax, ax; mov ss, ax; mov sp, 7C00h; sti; jmp $
  std::string loader;
  Op(loader, {0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xEB, 0xFE});
  loader += "Sentrine II sample partition sector";
  disk.replace(0, loader.size(), loader);
  size_t e = kPartitionTable;
  disk[e + 0] = char(0x80);  // active
  disk[e + 1] = 1;           // start head
  disk[e + 2] = 1;           // start sector (cylinder bits 8-9 zero)
  disk[e + 3] = 0;           // start cylinder
  disk[e + 4] = 0x01;        // FAT12
  disk[e + 5] = char(254);   // end head
  disk[e + 6] = char(0x3F);  // end sector 63
  disk[e + 7] = 0;           // end cylinder
  PutDword(disk, e + 8, 63);
  PutDword(disk, e + 12, sectors - 63);
  disk[510] = 0x55;
  disk[511] = char(0xAA);

  // The partition's boot sector: jump, OEM name, a FAT12 parameter block.
  std::string boot(512, '\0');
  boot.replace(0, 3, "\xEB\x3C\x90");
  boot.replace(3, 8, "SENTRINE");
  PutWord(boot, 11, 512);  // bytes per sector
  boot[13] = 1;            // sectors per cluster
  PutWord(boot, 14, 1);    // reserved sectors
  boot[16] = 2;            // FATs
  PutWord(boot, 17, 64);   // root entries
  PutWord(boot, 19, sectors - 63);
  boot[21] = char(0xF8);   // media: hard disk
  PutWord(boot, 22, 1);    // sectors per FAT
  PutWord(boot, 24, 63);   // sectors per track
  PutWord(boot, 26, 255);  // heads
  PutDword(boot, 28, 63);  // hidden sectors
  const std::string code =
      "\xFA\xEB\xFE"
      "Sentrine II sample boot sector";
  boot.replace(0x3E, code.size(), code);
  boot[510] = 0x55;
  boot[511] = char(0xAA);
  disk.replace(kBootSectorOffset, 512, boot);
  return disk;
}
