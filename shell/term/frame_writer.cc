/*
 * Builds the escape sequences that redraw a block in place, from the number of lines drawn last.
 */
#include "shell/term/frame_writer.h"

std::string FrameWriter::Redraw(const std::vector<std::string>& lines) {
  std::string out;
  out += '\r';
  // The cursor rests on the block's last line, so four lines need three steps up and one line
  // needs none.
  if (drawn_ > 1) out += "\x1b[" + std::to_string(drawn_ - 1) + "A";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
    out += "\x1b[K";
  }
  // Lines of a taller previous block below the new last line.
  out += "\x1b[J";
  drawn_ = int(lines.size());
  return out;
}

std::string FrameWriter::Release() {
  std::string out;
  if (drawn_ > 0) out = "\r\n";
  drawn_ = 0;
  return out;
}

std::string FrameWriter::Restart() {
  drawn_ = 0;
  return "\x1b[H\x1b[2J";
}
