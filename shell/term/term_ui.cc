#include "shell/term/term_ui.h"

#include <cctype>
#include <cstring>

#include "shell/term/box_choice.h"
#include "shell/term/event_log.h"
#include "shell/term/safe_text.h"
#include "shell/term/screen_layout.h"

namespace {

const int kMaxWidth = 76;
const int kMinWidth = 20;
const int kIdleWaitMs = 500;
const int kBoxWaitMs = 1000;

// The notification code of a pressed button.
const int BUTTON_CLICKED = 0;
// The list box's selection-change notification.
const int SELECTION_CHANGED = 1;

}  // namespace

TermUi::TermUi(TermIo& io, const WindowHandlers& handlers) : io_(io), handlers_(handlers) {}

TermUi::~TermUi() {
  io_.WriteScreen(frame_.Release());
  io_.Restore();
}

void TermUi::BeginRun(bool no_cancel) {
  running_ = true;
  run_start_ms_ = io_.NowMs();
  if (no_cancel) {
    w_.shown[IDC_CANCEL] = false;
    w_.enabled[IDC_CANCEL] = false;
    io_.BlockCloseRequests(true);
  }
  Draw(false);
}

void TermUi::EndRun() {
  running_ = false;
  // The time the run took stays; nothing is left to estimate.
  if (!w_.timing.empty()) w_.timing = TimingText(io_.NowMs() - run_start_ms_, 0);
  io_.BlockCloseRequests(false);
  if (close_confirmed_) Destroy();
}

// ---- drawing ---------------------------------------------------------------

int TermUi::Width() {
  int columns = 80, rows = 24;
  io_.Size(&columns, &rows);
  int width = columns - 1;  // the last column would make some terminals wrap
  if (width > kMaxWidth) width = kMaxWidth;
  return width < kMinWidth ? kMinWidth : width;
}

std::vector<std::string> TermUi::Frame() {
  int columns = 80, rows = 24;
  io_.Size(&columns, &rows);
  int width = Width();
  std::vector<std::string> lines;
  if (!destroyed_ && io_.BlockOnScreen()) {
    if (w_.result_mode)
      lines = ResultLines(w_, width, ResultListRows(w_, rows, int(overlay_.size()) + NoticeRows(width)));
    else {
      if (running_) w_.timing = TimingText(io_.NowMs() - run_start_ms_, w_.progress);
      lines = RunBlockLines(w_, width);
    }
  }
  for (const std::string& notice : notices_)
    for (const std::string& line : WrapSafe(SafeText(notice.c_str()), width - 2))
      lines.push_back("  " + line);
  lines.insert(lines.end(), overlay_.begin(), overlay_.end());
  // Never taller than the terminal: it would scroll and the block would
  // lose its place. A question below the window keeps its lines.
  if (rows > 1 && int(lines.size()) > rows - 1) lines.erase(lines.begin(), lines.end() - (rows - 1));
  return lines;
}

void TermUi::Draw(bool throttled) {
  if (!io_.BlockOnScreen() && overlay_.empty()) return;
  long long now = io_.NowMs();
  if (io_.TakeRedrawRequest()) {
    // Resized or resumed: what is on screen cannot be trusted, so the
    // window is drawn again on a cleared screen.
    io_.WriteScreen(frame_.Restart());
    dirty_ = true;
    throttled = false;
  }
  if (!dirty_ || (throttled && now - last_draw_ < kRedrawMs)) return;
  io_.WriteScreen(frame_.Redraw(Frame()));
  last_draw_ = now;
  dirty_ = false;
}

// ---- input and close requests -----------------------------------------------

bool TermUi::WaitInput(int timeout_ms) {
  if (keys_.Holding() && timeout_ms > KeyDecoder::kEscWaitMs) timeout_ms = int(KeyDecoder::kEscWaitMs);
  return io_.ReadInput(keys_, timeout_ms);
}

void TermUi::HandleCloses() {
  int n = io_.TakeCloseRequests() + held_closes_ + posted_closes_;
  held_closes_ = posted_closes_ = 0;
  for (int i = 0; i < n && !destroyed_ && !close_confirmed_; ++i) {
    if (handlers_.on_close()) close_confirmed_ = true;
  }
  // While the run or a list operation is going, the engine handle is in use:
  // the window closes once that work has returned.
  if (close_confirmed_ && !running_ && depth_ == 0) Destroy();
}

void TermUi::Destroy() {
  if (destroyed_) return;
  // The window's last state stays on screen as the run's record; anything
  // shown later starts below it.
  Draw(false);
  io_.WriteScreen(frame_.Release());
  destroyed_ = true;
  handlers_.on_destroy();
}

void TermUi::Quit(int code) {
  // The first request decides the exit code; the window's own quit when it
  // is destroyed afterwards does not replace it.
  if (quit_requested_) return;
  quit_requested_ = true;
  quit_code_ = code;
}

void TermUi::Command(int id, int code) {
  ++depth_;
  handlers_.on_command(id, code);
  --depth_;
  Changed();
  if (reselect_ && depth_ == 0) {
    // A repair or an accept removed the selected line: the cursor stays
    // where it was, on the line that took its place, and that line is
    // selected, so that counting key presses still works.
    reselect_ = false;
    if (w_.selection >= 0 && !destroyed_) Command(IDC_RESULTS, SELECTION_CHANGED);
  }
}

void TermUi::PlaceCursor(int index) {
  if (!w_.result_mode || index < 0 || index >= int(w_.list.size()) || !w_.Usable(IDC_RESULTS)) return;
  w_.selection = w_.caret = index;
  Changed();
  Command(IDC_RESULTS, SELECTION_CHANGED);
}

void TermUi::Press(int id) {
  if (w_.Usable(id)) Command(id, BUTTON_CLICKED);
}

void TermUi::HandleRunKey(const Key& key) {
  if (key.kind == KEY_ESC) Press(IDC_CANCEL);
}

void TermUi::MoveCursor(const Key& key) {
  int n = int(w_.list.size());
  if (n == 0 || !w_.Usable(IDC_RESULTS)) return;
  int columns = 80, rows = 24;
  io_.Size(&columns, &rows);
  int page = ResultListRows(w_, rows, 0);
  bool selected = w_.selection >= 0;
  int from = selected ? w_.selection : w_.caret;
  int to;
  switch (key.kind) {
    case KEY_UP: to = selected ? from - 1 : from; break;
    case KEY_DOWN: to = selected ? from + 1 : from; break;
    case KEY_PAGE_UP: to = from - page; break;
    case KEY_PAGE_DOWN: to = from + page; break;
    case KEY_HOME: to = 0; break;
    case KEY_END: to = n - 1; break;
    default: return;
  }
  if (to < 0) to = 0;
  if (to > n - 1) to = n - 1;
  if (to == w_.selection) return;
  w_.selection = w_.caret = to;
  Changed();
  Command(IDC_RESULTS, SELECTION_CHANGED);
}

void TermUi::HandleLoopKey(const Key& key) {
  if (!w_.note.empty()) {
    w_.note.clear();
    Changed();
  }
  if (!w_.result_mode) {
    // After a create run the window offers Close.
    if (key.kind == KEY_ESC || key.kind == KEY_ENTER) Press(IDC_CANCEL);
    return;
  }
  if (key.kind != KEY_CHAR) {
    MoveCursor(key);
    return;
  }
  Key moved = key;
  switch (std::tolower(key.ch)) {
    case 'k':
      moved.kind = KEY_UP;
      MoveCursor(moved);
      break;
    case 'j':
      moved.kind = KEY_DOWN;
      MoveCursor(moved);
      break;
    case 'r':
    case 'u': {
      const bool repair = std::tolower(key.ch) == 'r';
      const int id = repair ? IDC_REPAIR : IDC_UPDATE;
      if (w_.Usable(id)) {
        Press(id);
      } else if (w_.Shown(id)) {
        // A disabled button says why it did nothing.
        w_.note = w_.selection < 0 ? "choose a line first"
                  : repair         ? "nothing to repair on this line"
                                   : "nothing to update on this line";
        Changed();
      }
      break;
    }
    case 'x': Press(IDC_EXIT); break;
    default: break;
  }
}

void TermUi::Pump() {
  if (depth_ == 0) {
    WaitInput(0);
    Key key;
    while (keys_.Next(&key, io_.NowMs())) {
      if (running_)
        HandleRunKey(key);
      else
        HandleLoopKey(key);
    }
  }
  // Inside a handler keys wait for the loop: a second operation must not
  // start while one is going.
  HandleCloses();
  Draw(true);
}

int TermUi::RunLoop() {
  for (;;) {
    HandleCloses();
    if (quit_requested_ || destroyed_) break;
    if (!io_.HasTerminal() || !io_.BlockOnScreen()) {
      PutOnRecord();
      Destroy();
      break;
    }
    Draw(false);
    WaitInput(kIdleWaitMs);
    Key key;
    while (!destroyed_ && !quit_requested_ && keys_.Next(&key, io_.NowMs())) {
      HandleLoopKey(key);
      HandleCloses();
      Draw(false);
    }
  }
  if (!destroyed_) Destroy();
  io_.WriteScreen(frame_.Release());
  io_.Restore();
  return quit_code_;
}

// Nobody can act on the window: what it shows goes to standard output once.
void TermUi::PutOnRecord() {
  Draw(false);
  io_.WriteScreen(frame_.Release());
  std::vector<std::string> lines;
  if (w_.result_mode)
    lines = ListLines(w_);
  else if (!io_.BlockOnScreen())
    lines = SummaryLines(w_);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  io_.WriteOutput(out);
}

void TermUi::AcceptAll(bool confirmed) {
  if (!w_.result_mode || destroyed_) return;
  int candidates = 0;
  for (size_t i = 0; i < w_.list.size(); ++i) {
    PlaceCursor(int(i));
    if (w_.Usable(IDC_UPDATE)) ++candidates;
  }
  const std::string question =
      candidates == 1 ? std::string("Accept the finding of this run as it is now? Nothing is repaired.")
                      : "Accept all " + std::to_string(candidates) +
                            " findings of this run as they are now? Nothing is repaired.";
  std::vector<std::string> told;
  if (candidates == 0) {
    told.push_back("--accept-all: there is nothing to accept.");
  } else if (!confirmed && !io_.HasTerminal()) {
    told.push_back("--accept-all: nothing accepted: without a terminal it needs --yes.");
  } else if (confirmed || ShowMessageBox(false, question.c_str(), "Accept all",
                                         UI_MB_YESNO | UI_ICON_QUESTION) == UI_IDYES) {
    size_t i = 0;
    while (i < w_.list.size() && !destroyed_) {
      PlaceCursor(int(i));
      if (!w_.Usable(IDC_UPDATE)) {
        ++i;
        continue;
      }
      const std::string line = w_.list[i];
      const size_t before = w_.list.size();
      accepting_ = true;
      box_texts_.clear();
      Press(IDC_UPDATE);
      accepting_ = false;
      if (w_.list.size() < before) {
        told.push_back("Accepted: " + line);
      } else {
        told.push_back("Not accepted: " + line + (box_texts_.empty() ? "" : " (" + box_texts_ + ")"));
        ++i;
      }
    }
  } else {
    told.push_back("--accept-all: nothing accepted.");
  }
  box_texts_.clear();
  if (!io_.BlockOnScreen()) {
    std::string out;
    for (const std::string& line : told) out += SafeText(line.c_str()) + "\n";
    io_.WriteOutput(out);
  } else {
    for (const std::string& line : told) notices_.push_back(line);
    Changed();
  }
}

// ---- questions ---------------------------------------------------------------

int TermUi::AnswerUnattended(const char* text, const char* caption, int style) {
  int answer = BoxQuietAnswer(style);
  std::string out;
  std::vector<std::string> lines = SafeLines(text);
  out += SafeText(caption) + ": " + lines[0] + "\n";
  for (size_t i = 1; i < lines.size(); ++i) out += "  " + lines[i] + "\n";
  out += std::string("  (answered ") + AnswerName(answer) + ": no terminal to ask on)\n";
  io_.WriteError(out);
  return answer;
}

int TermUi::ShowMessageBox(bool, const char* text, const char* caption, int style) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (accepting_) {
    if (!box_texts_.empty()) box_texts_ += ' ';
    box_texts_ += text;
    return BoxQuietAnswer(style);
  }
  if (!io_.HasTerminal()) return AnswerUnattended(text, caption, style);
  keys_.Clear();
  overlay_ = BoxLines(text, caption, style, Width());
  Changed();
  Draw(false);
  int answer = 0;
  while (!answer) {
    if (!io_.HasTerminal()) {
      overlay_.clear();
      Changed();
      return AnswerUnattended(text, caption, style);
    }
    WaitInput(kBoxWaitMs);
    if (int closes = io_.TakeCloseRequests()) {
      // Ctrl-C at a question: the answer that changes nothing, and the close
      // request is carried out afterwards.
      held_closes_ += closes;
      answer = BoxQuietAnswer(style);
      break;
    }
    Draw(false);
    Key key;
    while (!answer && keys_.Next(&key, io_.NowMs())) answer = BoxAnswerForKey(style, key);
  }
  if (!io_.BlockOnScreen()) {
    // No window on this screen: the question stays on it with its answer.
    overlay_.push_back(std::string("  -> ") + AnswerName(answer));
    Changed();
    Draw(false);
    io_.WriteScreen(frame_.Release());
  }
  overlay_.clear();
  Changed();
  Draw(false);
  return answer;
}

int TermUi::AskPassword(const char* caption, const char* cancel_text, char* out, int size) {
  if (size > 0) out[0] = 0;
  if (!io_.HasTerminal()) {
    // Also reached when "/X=" was given but is too short to be used.
    io_.WriteError(SafeText(caption) +
                   ": there is no terminal to ask for the password on; give one of 8 characters or more with "
                   "/X=, or run on a terminal.\n");
    return 0;
  }
  keys_.Clear();
  overlay_ = PromptLines(caption ? caption : "", cancel_text ? cancel_text : "", Width());
  Changed();
  Draw(false);
  std::string typed;
  int result = -1;
  while (result < 0) {
    if (!io_.HasTerminal()) {
      result = 0;
      break;
    }
    WaitInput(kBoxWaitMs);
    if (int closes = io_.TakeCloseRequests()) {
      held_closes_ += closes;
      result = 0;
      break;
    }
    Draw(false);
    Key key;
    while (result < 0 && keys_.Next(&key, io_.NowMs())) {
      switch (key.kind) {
        case KEY_ENTER: result = 1; break;
        case KEY_ESC: result = 0; break;
        case KEY_BACKSPACE:
          // One character, with all the bytes of a UTF-8 character.
          while (!typed.empty() && (static_cast<unsigned char>(typed.back()) & 0xC0) == 0x80)
            typed.pop_back();
          if (!typed.empty()) typed.pop_back();
          break;
        case KEY_KILL_LINE:
          typed.assign(typed.size(), '\0');
          typed.clear();
          break;
        case KEY_CHAR:
          if (key.ch >= 0x20 && int(typed.size()) < size - 1) typed += char(key.ch);
          break;
        default: break;
      }
    }
  }
  if (result == 1 && size > 0) {
    std::memcpy(out, typed.data(), typed.size());
    out[typed.size()] = 0;
  }
  typed.assign(typed.size(), '\0');
  overlay_.clear();
  Changed();
  Draw(false);
  return result;
}

// ---- the window's controls ---------------------------------------------------

void TermUi::SetText(int control, const char* text) {
  w_.texts[control] = text ? text : "";
  Changed();
}

void TermUi::ShowControl(int control, bool shown) {
  w_.shown[control] = shown;
  Changed();
}

void TermUi::EnableControl(int control, bool enabled) {
  w_.enabled[control] = enabled;
  Changed();
}

void TermUi::SetProgress(unsigned short percent) {
  if (w_.progress == percent) return;
  w_.progress = percent;
  Changed();
}

int TermUi::ListAdd(const char* text) {
  w_.list.push_back(text ? text : "");
  Changed();
  return int(w_.list.size()) - 1;
}

void TermUi::ListDelete(int index) {
  if (index < 0 || index >= int(w_.list.size())) return;
  w_.list.erase(w_.list.begin() + index);
  // The selected line gone, the cursor stays where it was: on the line that
  // took its place (the last line when it was the last), which becomes the
  // selected one once the operation has returned.
  if (w_.selection == index) {
    w_.caret = index < int(w_.list.size()) ? index : int(w_.list.size()) - 1;
    if (w_.caret < 0) w_.caret = 0;
    w_.selection = w_.list.empty() ? -1 : w_.caret;
    reselect_ = w_.selection >= 0;
  } else if (w_.selection > index) {
    --w_.selection;
  }
  Changed();
}

int TermUi::ListText(int index, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  if (index < 0 || index >= int(w_.list.size())) return 0;
  const std::string& line = w_.list[size_t(index)];
  size_t n = line.size() < size_t(size - 1) ? line.size() : size_t(size - 1);
  std::memcpy(out, line.data(), n);
  out[n] = 0;
  return 1;
}

void TermUi::EnterResultMode(bool show_maximized) {
  w_.result_mode = true;
  w_.maximized = show_maximized;
  Changed();
}

void TermUi::Beep() {
  if (io_.HasTerminal()) io_.WriteScreen("\a");
}

// ---- event log and printer ---------------------------------------------------

int TermUi::NoticeRows(int width) const {
  int rows = 0;
  for (const std::string& notice : notices_)
    rows += int(WrapSafe(SafeText(notice.c_str()), width - 2).size());
  return rows;
}

void TermUi::Notice(const std::string& text) {
  if (!io_.HasTerminal() || !io_.BlockOnScreen()) {
    io_.WriteError("sentrine: " + SafeText(text.c_str()) + "\n");
    return;
  }
  notices_.push_back(text);
  Changed();
}

void TermUi::LogEvent(unsigned long id, const char* text) {
  if (!WriteEvent(id, text ? text : "") && !told_no_syslog_) {
    told_no_syslog_ = true;
    Notice("There is no syslog socket (/dev/log): the findings are not logged.");
  }
}

int TermUi::PrintOpen(const char* document) {
  const int ok = printer_.Open(document);
  if (!ok && !told_no_printer_) {
    told_no_printer_ = true;
    Notice("No printer: there is no lp program, or no default destination; the report is not printed.");
  }
  return ok;
}

void TermUi::PrintLine(const char* text) { printer_.Line(text ? text : ""); }

void TermUi::PrintClose() { printer_.Close(); }
