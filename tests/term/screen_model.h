// What a terminal shows after a stream of output: the few controls the
// program writes (CR, LF, BEL, cursor up, erase line, erase display, cursor
// home, attributes), automatic wrapping at the right margin, scrolling at the
// bottom. A resize keeps the rows and cuts them to the new width, as xterm
// does. Enough to tell what is left on the screen.
#pragma once

#include <string>
#include <vector>

class ScreenModel {
 public:
  ScreenModel(int columns, int rows);
  void Feed(const std::string& bytes);
  void Resize(int columns, int rows);
  // The rows as text, trailing blanks removed.
  std::vector<std::string> Rows() const;
  // How many rows contain text.
  int Count(const std::string& text) const;

 private:
  void Put(const std::string& character);
  void LineFeed();

  int columns_, rows_;
  std::vector<std::vector<std::string>> cells_;  // one UTF-8 character a cell
  int x_ = 0, y_ = 0;
  bool wrap_pending_ = false;
};
