/*
 * Turns the window state and box texts into lines for the terminal, without writing anything
 * itself. Small helpers each build one line and the public functions stack them. Outside text
 * passes through SafeText or SafeLines before it is measured or cut, because FitWidth and
 * DisplayWidth expect safe text. ResultLines is the one function that changes the state, moving
 * w.top; SummaryLines and ListLines take no width and cut nothing.
 */
#include "shell/term/screen_layout.h"

#include <cstdio>

#include "port/ui_port.h"
#include "shell/term/box_choice.h"
#include "shell/term/safe_text.h"

const char kCaption[] = "Sentrine II";

namespace {

const int kIndent = 2;
const int kNormalListRows = 15;

// The title must already be safe. A title of 11 columns makes a line of 14, so at width 20 six
// more '=' fill it up; a longer title is cut.
std::string Rule(const std::string& title, int width) {
  std::string line = "= " + title + " ";
  int used = int(DisplayWidth(line));
  if (used < width) line.append(size_t(width - used), '=');
  return FitWidth(line, size_t(width));
}

// Takes raw text, unlike Rule and Indented. An odd gap leaves its spare column on the right: 5
// columns in a width of 10 get 2 blanks in front.
std::string Centred(const std::string& raw, int width) {
  std::string safe = FitWidth(SafeText(raw.c_str()), size_t(width));
  int pad = (width - int(DisplayWidth(safe))) / 2;
  return std::string(size_t(pad > 0 ? pad : 0), ' ') + safe;
}

std::string Indented(const std::string& safe, int width) {
  return FitWidth(std::string(kIndent, ' ') + safe, size_t(width));
}

// Right-aligns the number in 7 places so that the labels of both counters start in the same
// column.
std::string Counter(const WindowState& w, int counter, int label, int width) {
  char number[32];
  std::snprintf(number, sizeof number, "%7s", SafeText(w.Text(counter).c_str()).c_str());
  return FitWidth(std::string(number) + "  " + SafeText(w.Text(label).c_str()), size_t(width));
}

// The indent and two brackets come off the width: at width 40, inner is 36 and 50 percent gives 18
// '#' and 18 '-'. Clamping percent to 100 keeps inner - done from going negative, which as a
// size_t would be a huge length.
std::string Bar(unsigned short percent, int width) {
  int inner = width - kIndent - 2;
  if (inner < 1) inner = 1;
  int p = percent > 100 ? 100 : percent;
  int done = p * inner / 100;
  return std::string(kIndent, ' ') + "[" + std::string(size_t(done), '#') +
         std::string(size_t(inner - done), '-') + "]";
}

// One button: "[K] Caption" when it can be pressed, "[-] Caption" when not.
std::string Button(const WindowState& w, int control, const char* key) {
  // The dashes are as many as the key has letters, "[Esc]" becoming "[---]", so the line does not
  // shift when a button is disabled.
  std::string mark = w.Enabled(control) ? std::string("[") + key + "]"
                                        : std::string("[") + std::string(std::string(key).size(), '-') + "]";
  return mark + " " + SafeText(w.Text(control).c_str());
}

}  // namespace

// The height varies from call to call: the current text may wrap over several lines, and hidden
// controls add no line at all.
std::vector<std::string> RunBlockLines(const WindowState& w, int width) {
  std::vector<std::string> lines;
  lines.push_back(Rule(kCaption, width));
  lines.push_back(Centred(w.Text(IDC_TITLE1), width));
  lines.push_back(Centred(w.Text(IDC_TITLE2), width));
  lines.push_back(Counter(w, IDC_COUNTER1, IDC_LABEL1, width));
  lines.push_back(Counter(w, IDC_COUNTER2, IDC_LABEL2, width));
  // The file being checked, or the run's closing message, whole.
  for (const std::string& line : WrapSafe(SafeText(w.Text(IDC_CURRENT).c_str()), width - 2))
    lines.push_back(Indented(line, width));
  if (w.Shown(IDC_PROGRESS)) lines.push_back(FitWidth(Bar(w.progress, width), size_t(width)));
  if (w.Shown(IDC_PERCENT))
    lines.push_back(
        Centred(w.timing.empty() ? w.Text(IDC_PERCENT) : w.Text(IDC_PERCENT) + "  " + w.timing, width));
  if (w.Shown(IDC_CANCEL)) lines.push_back(Indented(Button(w, IDC_CANCEL, "Esc"), width));
  return lines;
}

namespace {

// Drops the part of a second and treats negative times as 0: 3725000 ms gives "1:02:05", 65000 ms
// gives "1:05".
std::string Duration(long long ms) {
  long long s = ms < 0 ? 0 : ms / 1000;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string TimingText(long long elapsed_ms, unsigned short percent) {
  std::string text = Duration(elapsed_ms) + " elapsed";
  const int p = percent > 100 ? 100 : percent;
  // The test on p also prevents a division by zero. For 12000 ms at 45 percent, 12000 * 55 / 45 is
  // 14666 ms, shown as "0:14".
  if (p > 0) text += ", about " + Duration(elapsed_ms * (100 - p) / p) + " left";
  return text;
}

// With 24 rows and 4 reserved, room is 17, cut to 15 unless maximized and then to the list's
// length. The result is at least 1, even for an empty list, and ResultLines fills that row with a
// blank line.
int ResultListRows(const WindowState& w, int rows, int reserved) {
  int room = rows - 1 - 2 - reserved;
  if (!w.maximized && room > kNormalListRows) room = kNormalListRows;
  int n = int(w.list.size());
  if (room > n) room = n;
  return room < 1 ? 1 : room;
}

std::vector<std::string> ResultLines(WindowState& w, int width, int list_rows) {
  std::vector<std::string> lines;
  lines.push_back(Rule(kCaption, width));
  int n = int(w.list.size());
  int cursor = w.selection >= 0 ? w.selection : w.caret;
  // Scrolls no further than needed to show the cursor: with 5 rows, top 0 and cursor 7, top
  // becomes 3. The next two steps avoid blank rows after the list's end; the clamp to 0 must come
  // last, as n - list_rows is negative for a short list.
  if (cursor < w.top) w.top = cursor;
  if (cursor >= w.top + list_rows) w.top = cursor - list_rows + 1;
  if (w.top > n - list_rows) w.top = n - list_rows;
  if (w.top < 0) w.top = 0;
  for (int i = w.top; i < w.top + list_rows; ++i) {
    if (i >= n) {
      lines.push_back("");
      continue;
    }
    bool selected = i == w.selection;
    // The text is cut before the attribute is added, since FitWidth would count the attribute's
    // bytes as columns. The two columns held back are for the "> " or "  " marker.
    std::string text = FitWidth(SafeText(w.list[size_t(i)].c_str()), size_t(width - kIndent));
    // The selected line in reverse video; the attribute is this program's
    // own, added after the text was made safe.
    lines.push_back(selected ? "> \x1b[7m" + text + "\x1b[0m" : "  " + text);
  }
  std::string buttons =
      "  " + Button(w, IDC_EXIT, "X") + "  " + Button(w, IDC_REPAIR, "R") + "  " + Button(w, IDC_UPDATE, "U");
  if (n > list_rows) buttons += "   " + std::to_string(cursor + 1) + "/" + std::to_string(n);
  // Repair and Update act on a chosen line; until there is one, say how.
  if (!w.note.empty())
    buttons += "   " + SafeText(w.note.c_str());
  else if (w.selection < 0 && w.Usable(IDC_RESULTS))
    buttons += "   Up/Down: choose a line";
  // On a narrow terminal the cut takes the note or hint first, then the position, and the buttons
  // last.
  lines.push_back(FitWidth(buttons, size_t(width)));
  return lines;
}

// Words collect in word and move to line when a blank or the end is reached, so a run of blanks
// shrinks to one and leading blanks vanish.
std::vector<std::string> WrapSafe(const std::string& safe, int width) {
  std::vector<std::string> lines;
  if (width < 1) width = 1;
  std::string line, word;
  auto flush_word = [&]() {
    while (!word.empty()) {
      int lw = int(DisplayWidth(line)), ww = int(DisplayWidth(word));
      // A word wider than a whole line is cut only once line is empty. At width 4, "abcdefghij"
      // gives "abcd" and "efgh", and "ij" stays in line for the next word to join.
      if (lw == 0 && ww > width) {
        std::string part = FitWidth(word, size_t(width));
        // When not even the first character or escape fits, one byte is taken anyway; otherwise
        // word would never shrink and the loop would not end.
        if (part.empty()) part = word.substr(0, 1);
        lines.push_back(part);
        word.erase(0, part.size());
      } else if (lw + (lw ? 1 : 0) + ww > width) {
        lines.push_back(line);
        line.clear();
      } else {
        if (lw) line += ' ';
        line += word;
        word.clear();
      }
    }
  };
  for (char c : safe) {
    if (c == ' ') {
      flush_word();
    } else {
      word += c;
    }
  }
  flush_word();
  // Empty input still gives one empty line, which keeps the blank lines of a message in BoxLines.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> BoxLines(const char* text, const char* caption, int style, int width) {
  std::vector<std::string> lines;
  lines.push_back(Rule(SafeText(caption), width));
  // Splitting at line feeds comes first, as SafeText would turn them into visible "\n". Wrapping
  // to width - kIndent leaves room for the indent, so Indented cuts nothing off.
  for (const std::string& safe : SafeLines(text))
    for (const std::string& wrapped : WrapSafe(safe, width - kIndent))
      lines.push_back(Indented(wrapped, width));
  lines.push_back(Indented(BoxKeyHint(style), width));
  return lines;
}

std::vector<std::string> PromptLines(const char* caption, const char* cancel_text, int width) {
  std::vector<std::string> lines;
  lines.push_back(Rule(SafeText(caption), width));
  lines.push_back(Indented("Password (not shown): ", width));
  lines.push_back(Indented("[Enter] OK  [Esc] " + SafeText(cancel_text), width));
  return lines;
}

// The counter lines are written even when their texts are empty, while empty titles and an empty
// current text are left out.
std::vector<std::string> SummaryLines(const WindowState& w) {
  std::vector<std::string> lines;
  for (int id : {IDC_TITLE1, IDC_TITLE2})
    if (!w.Text(id).empty()) lines.push_back(SafeText(w.Text(id).c_str()));
  lines.push_back(SafeText(w.Text(IDC_COUNTER1).c_str()) + " " + SafeText(w.Text(IDC_LABEL1).c_str()));
  lines.push_back(SafeText(w.Text(IDC_COUNTER2).c_str()) + " " + SafeText(w.Text(IDC_LABEL2).c_str()));
  if (!w.Text(IDC_CURRENT).empty()) lines.push_back(SafeText(w.Text(IDC_CURRENT).c_str()));
  return lines;
}

std::vector<std::string> ListLines(const WindowState& w) {
  std::vector<std::string> lines;
  for (const std::string& line : w.list) lines.push_back(SafeText(line.c_str()));
  return lines;
}
