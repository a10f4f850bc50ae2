/*
 * Replays a byte stream onto a grid of cells, so that a test can read what a terminal would end up
 * showing. Feed splits the bytes into controls and characters, Put writes a character at the
 * cursor, and LineFeed moves the cursor down or scrolls the grid on the last row. They share the
 * cursor and the pending-wrap flag; Rows and Count just read the grid.
 */
#include "tests/term/screen_model.h"

#include <cctype>
#include <cstdlib>

ScreenModel::ScreenModel(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(size_t(rows), std::vector<std::string>(size_t(columns), " ")) {}

void ScreenModel::LineFeed() {
  if (y_ + 1 < rows_) {
    ++y_;
  } else {
    cells_.erase(cells_.begin());
    cells_.push_back(std::vector<std::string>(size_t(columns_), " "));
  }
}

// A character in the last column leaves the cursor there and sets the flag; the wrap waits for the
// next character. With 80 columns the 80th character stays at x_ 79, so CR LF after a full line
// moves down one row, not two.
void ScreenModel::Put(const std::string& character) {
  if (wrap_pending_) {
    x_ = 0;
    LineFeed();
    wrap_pending_ = false;
  }
  cells_[size_t(y_)][size_t(x_)] = character;
  if (x_ + 1 < columns_)
    ++x_;
  else
    wrap_pending_ = true;
}

void ScreenModel::Feed(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      x_ = 0;
      wrap_pending_ = false;
    } else if (c == '\n') {
      LineFeed();
      wrap_pending_ = false;
    } else if (c == '\a') {
    } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      std::string params;
      while (j < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';' || bytes[j] == '?'))
        params += bytes[j++];
      // A sequence cut off by the end of bytes is dropped, as nothing is carried over to the next
      // Feed.
      if (j >= bytes.size()) break;
      const char op = bytes[j];
      const int n = params.empty() || params[0] == '?' ? 0 : std::atoi(params.c_str());
      auto clear_from = [&](int row, int col) {
        for (int k = col; k < columns_; ++k) cells_[size_t(row)][size_t(k)] = " ";
      };
      if (op == 'A') {
        y_ -= n > 0 ? n : 1;
        if (y_ < 0) y_ = 0;
        wrap_pending_ = false;
      } else if (op == 'K') {
        clear_from(y_, x_);
      } else if (op == 'J') {
        if (n == 2) {
          for (int r = 0; r < rows_; ++r) clear_from(r, 0);
        } else {
          clear_from(y_, x_);
          for (int r = y_ + 1; r < rows_; ++r) clear_from(r, 0);
        }
      } else if (op == 'H') {
        x_ = y_ = 0;
        wrap_pending_ = false;
      }
      i = j;
    } else if (c >= 0x20) {
      // The lead byte gives the length: 0xE2 masked with 0xF0 is 0xE0, so three bytes go into one
      // cell.
      size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
      Put(bytes.substr(i, len));
      i += len - 1;
    }
  }
}

void ScreenModel::Resize(int columns, int rows) {
  for (auto& row : cells_) row.resize(size_t(columns), " ");
  while (int(cells_.size()) > rows) {
    // The rows above the cursor go first, as the screen keeps the cursor.
    if (y_ > 0) {
      cells_.erase(cells_.begin());
      --y_;
    } else {
      cells_.pop_back();
    }
  }
  while (int(cells_.size()) < rows) cells_.push_back(std::vector<std::string>(size_t(columns), " "));
  columns_ = columns;
  rows_ = rows;
  if (x_ >= columns_) x_ = columns_ - 1;
  wrap_pending_ = false;
}

std::vector<std::string> ScreenModel::Rows() const {
  std::vector<std::string> out;
  for (const auto& row : cells_) {
    std::string text;
    for (const std::string& cell : row) text += cell;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out.push_back(text);
  }
  return out;
}

int ScreenModel::Count(const std::string& text) const {
  int n = 0;
  for (const std::string& row : Rows())
    if (row.find(text) != std::string::npos) ++n;
  return n;
}
