// Redrawing a block of lines in place. The block is written from the start
// of a line; to redraw, the cursor goes back up to the block's first line and
// every line is rewritten and cleared to its end, so the terminal never
// scrolls while the block keeps its height. Lines must already be safe and
// fit the terminal's width (a wrapped line would throw the count off).
#pragma once

#include <string>
#include <vector>

class FrameWriter {
 public:
  // The bytes that replace the block drawn last by lines (the cursor is left
  // at the end of the last line).
  std::string Redraw(const std::vector<std::string>& lines);
  // The bytes that leave the block as it stands and move below it, so that
  // later output starts on a fresh line; the next Redraw starts a new block.
  std::string Release();
  // Forgets the block without moving (after the screen was cleared).
  void Forget() { drawn_ = 0; }
  // The bytes that clear the screen and put the cursor at its top, where the
  // next Redraw starts a new block: after a resize the terminal may have
  // rewrapped the old block, so nothing of it can be found again to
  // overwrite, and none of it is left.
  std::string Restart();
  int drawn() const { return drawn_; }

 private:
  int drawn_ = 0;  // lines of the block on screen
};
