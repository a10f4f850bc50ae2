// Byte layout of the message file "MESSAGES.DRV", shared by the reader
// (Messages) and the writer (message_writer.h). Little-endian throughout.
//
//   0   36  mark
//   36  12  not read
//   48   2  key K: the scramble seed and the 16-bit sum of all plain bytes
//           from offset 50 to the end
//   50      everything from here on is scrambled (message_scramble.h)
//   64 2+2  two values kept but not used
//   68 1+1  version major, minor
//   128  4  offset of the index: { u16 section, u32 text table offset }...,
//           ended by the section 0xFFFF
//   132  4  offset of the check table: { u8 name length 1..254, name,
//           u32 program size, u32 program CRC-32 }..., ended by the length
//           byte 255 (program_check.h)
//
// A text table is { u8 length 0..254, text }..., ended by the length 255.
// Section 0 holds the shared texts (numbers from 0x8000), the program's own
// section its texts from 0.
#pragma once

const char kMessagesMark[] = "Messages file (c) Tarnwickwarehouse:";
const unsigned kMessagesMarkSize = 36;
const unsigned kMessagesKeyAt = 48;
const unsigned kMessagesScrambledFrom = 50;
const unsigned kMessagesReservedAt = 64;
const unsigned kMessagesVersionAt = 68;
const unsigned kMessagesIndexAt = 128;
const unsigned kMessagesCheckAt = 132;
const unsigned kMessagesHeaderSize = 136;  // everything up to the two offsets

const unsigned short kSectionShared = 0;
const unsigned short kSectionEnd = 0xFFFF;
const unsigned char kTableEnd = 255;
const unsigned kMaxMessageText = 254;
const unsigned short kFirstSharedNumber = 0x8000;
