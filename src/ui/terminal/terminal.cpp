#include "ui/terminal/terminal.h"

// Only this file and curses_keys.cpp see curses: its macros clash with
// ordinary names.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "common/program_error.h"
#include "common/signals.h"
#include "ui/terminal/curses_keys.h"
#include "ui/terminal_keys.h"

namespace vextral {
namespace {

// A lone Esc is told from the start of a key sequence by this pause.
constexpr int kEscapeDelayMs = 25;

// A terminfo string as it goes to the terminal: without its padding, which
// is for terminals too slow to matter here.
std::string withoutPadding(const char* capability) {
  std::string out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  return isCapability(value) ? withoutPadding(value) : std::string();
}

// What endwin() sends, for a signal handler that cannot call it.
std::string restoreSequence(bool coloursRedefined) {
  std::string sequence = capability("sgr0") + capability("op");
  if (coloursRedefined) sequence += capability("oc");
  sequence += capability("cnorm") + capability("rmkx");
  const std::string leaveScreen = capability("rmcup");
  sequence += leaveScreen.empty() ? capability("clear") : leaveScreen;
  return sequence;
}

// Curses draws the PC's glyphs in UTF-8 whatever the user's locale; true
// when the user's own locale is UTF-8 as well, so the terminal surely shows
// more than ASCII.
bool ensureUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return false;
}

std::u32string decodeDescription(std::string_view text) {
  std::u32string out;
  std::mbstate_t state{};
  while (!text.empty()) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, text.data(), text.size(), &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      out += U'?';
      text.remove_prefix(1);
      state = {};
      continue;
    }
    out += wide < 0x20 ? U' ' : static_cast<char32_t>(wide);
    text.remove_prefix(n);
  }
  return out;
}

// 8-bit RGB as curses' 0-1000 scale, rounded up so that the terminal's
// conversion back (value x 255 / 1000, truncated) gives the same 8 bits.
int toPerMille(std::uint8_t component) { return (component * 1000 + 254) / 255; }

constexpr unsigned int kCtrlC = 3;

}  // namespace

struct Terminal::Curses {
  SCREEN* screen = nullptr;
  FILE* input = nullptr;
  FILE* output = nullptr;
  int inputFd = -1;
  bool ownsSignals = false;
  std::unordered_map<int, KeyCode> keys;  // curses key number -> key code
  std::map<std::pair<int, int>, int> pairs;
  int pairLimit = 0;
  std::array<std::optional<Rgb>, 16> loadedColours;

  void select() const { set_term(screen); }

  // The colour pair for two colour numbers; -1 once curses has no pair left.
  int pairFor(TerminalColour foreground, TerminalColour background) {
    if (foreground.number < 0 && background.number < 0) return 0;
    const auto key = std::make_pair(foreground.number, background.number);
    if (const auto found = pairs.find(key); found != pairs.end()) return found->second;
    const int pair = static_cast<int>(pairs.size()) + 1;
    if (pair >= pairLimit || init_extended_pair(pair, foreground.number, background.number) != OK) return -1;
    pairs.emplace(key, pair);
    return pair;
  }
};

Terminal::Terminal(const TerminalOptions& options)
    : curses_(std::make_unique<Curses>()), colours_(ColourMode::Monochrome, 0) {
  termios saved{};
  if (::tcgetattr(options.outputFd, &saved) != 0 || !::isatty(options.inputFd)) {
    throw std::runtime_error("Vextral needs a terminal for its screen and keyboard");
  }
  const char* environmentType = std::getenv("TERM");
  const std::string type = !options.type.empty() ? options.type : environmentType != nullptr ? environmentType : "";
  if (const std::string why = unusableTerminalType(type, options.outputFd); !why.empty()) throw std::runtime_error(why);
  unicode_ = ensureUtf8Locale();

  // Before curses starts, so that it leaves the termination signals to us;
  // the full sequence follows once the terminal's description is known.
  curses_->ownsSignals = options.restoreOnSignals;
  if (curses_->ownsSignals) signals::armRestore(options.outputFd, saved, {});

  curses_->inputFd = options.inputFd;
  curses_->input = ::fdopen(::dup(options.inputFd), "r");
  curses_->output = ::fdopen(::dup(options.outputFd), "w");
  // A size inherited in LINES and COLUMNS would pin curses to it, and
  // resizing would no longer be followed.
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  // Curses reads the type's description through one more descriptor; without
  // it the failure would read as an unusable type.
  const int shortage = descriptorShortage(options.outputFd);
  if (shortage == 0 && curses_->input != nullptr && curses_->output != nullptr) {
    curses_->screen = newterm(type.c_str(), curses_->output, curses_->input);
  }
  if (curses_->screen == nullptr) {
    if (curses_->ownsSignals) signals::disarmRestore();
    if (curses_->input != nullptr) std::fclose(curses_->input);
    if (curses_->output != nullptr) std::fclose(curses_->output);
    if (shortage != 0) throw std::system_error(shortage, std::generic_category(), "the terminal cannot be opened");
    throw std::runtime_error("Vextral cannot use the terminal type \"" + type + "\"");
  }

  curses_->select();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  // Drawing must not stop half-way because keys are waiting.
  typeahead(-1);
  set_escdelay(kEscapeDelayMs);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  const bool directRgb = tigetflag("RGB") > 0 || tigetnum("RGB") > 0;
  colours_ = ColourMap(chooseColourMode(has_colors(), directRgb, can_change_color(), COLORS), COLORS);
  curses_->pairLimit = COLOR_PAIRS;
  curses_->keys = learnCursesKeys();

  if (curses_->ownsSignals) {
    signals::armRestore(options.outputFd, saved, restoreSequence(colours_.mode() == ColourMode::Redefinable));
    signals::catchContinue();
  }
}

Terminal::~Terminal() {
  curses_->select();
  endwin();
  // Without an alternate screen the panel would stay under the shell's
  // prompt: the screen is left clean, the cursor at the top left.
  if (capability("rmcup").empty()) {
    const std::string clear = capability("clear");
    std::fwrite(clear.data(), 1, clear.size(), curses_->output);
    std::fflush(curses_->output);
  }
  if (curses_->ownsSignals) {
    signals::giveBackContinue();
    signals::disarmRestore();
  }
  delscreen(curses_->screen);
  std::fclose(curses_->input);
  std::fclose(curses_->output);
}

void Terminal::present(const PanelFrame& frame) {
  curses_->select();
  if (frame.bells > 0) beep();
  shown_ = frame;
  render();
}

void Terminal::render() {
  curses_->select();
  // Keys may come from elsewhere: the next frame is the first sign of life.
  setUpAgainAfterStop();
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  const TextScreen& grid = shown_->grid;
  if (colours_.mode() == ColourMode::Redefinable) loadRedefinedColours();
  // Keys typed while the screen cannot be seen would act blind.
  blind_ = !gridFits(grid, rows, columns);
  TerminalFrame frame = composeFrame(grid, rows, columns, decodeDescription(shown_->statusLine()), colours_, unicode_,
                                     decodeDescription(shown_->chipView));
  if (frame.rows() != drawn_.rows() || frame.columns() != drawn_.columns()) clearok(curscr, TRUE);
  drawChangedCells(frame);
  drawn_ = std::move(frame);
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::loadRedefinedColours() {
  // The terminal recolours what is drawn in a colour number when the number
  // is redefined, as the PC's display does with a palette entry.
  for (int attribute = 0; attribute < 16; ++attribute) {
    const Rgb rgb = paletteRgb(shown_->grid.palette(attribute));
    auto& loaded = curses_->loadedColours[static_cast<std::size_t>(attribute)];
    if (loaded == rgb) continue;
    init_extended_color(colours_.slot(attribute), toPerMille(rgb.red), toPerMille(rgb.green), toPerMille(rgb.blue));
    loaded = rgb;
  }
}

void Terminal::drawChangedCells(const TerminalFrame& frame) {
  for (const auto& [row, column] : changedCells(drawn_, frame)) {
    const FrameCell& cell = frame.at(row, column);
    int pair = curses_->pairFor(cell.foreground, cell.background);
    if (pair < 0) {
      // Out of colour pairs: start again with none and draw everything.
      curses_->pairs.clear();
      drawn_ = TerminalFrame();
      clearok(curscr, TRUE);
      drawChangedCells(frame);
      return;
    }
    const bool printable = cell.glyph >= U' ' && ::wcwidth(static_cast<wchar_t>(cell.glyph)) == 1;
    const std::array<wchar_t, 2> text{printable ? static_cast<wchar_t>(cell.glyph) : L'?', L'\0'};
    cchar_t character;
    const attr_t attributes = (cell.foreground.bold ? A_BOLD : A_NORMAL) | (cell.foreground.dim ? A_DIM : A_NORMAL);
    setcchar(&character, text.data(), attributes, 0, &pair);
    // The bottom right cell reports that the cursor cannot move on; it is
    // drawn all the same.
    mvwadd_wch(stdscr, row, column, &character);
  }
}

bool Terminal::takeInput(int status, unsigned int value) {
  if (status == ERR) return false;
  if (status == KEY_CODE_YES && value == static_cast<unsigned int>(KEY_RESIZE)) {
    if (shown_) render();
    return true;
  }
  if (blind_) {
    // Ctrl+C is the way out that needs no screen: the end without a save
    // that SIGINT gives.
    if (status == OK && value == kCtrlC) throw ProgramExit{128 + SIGINT};
    beep();
    return true;
  }
  if (status == KEY_CODE_YES) {
    const auto found = curses_->keys.find(static_cast<int>(value));
    keys_.push_back(found != curses_->keys.end() ? found->second : kUnknownKeyCode);
    return true;
  }
  if (auto code = characterKeyCode(static_cast<char32_t>(value))) keys_.push_back(std::move(*code));
  return true;
}

bool Terminal::setUpAgainAfterStop() {
  if (!curses_->ownsSignals || !signals::takeContinued()) return false;
  // Leaving and entering again sends the whole set-up anew at the next
  // update: the program's modes, the alternate screen, keypad and cursor;
  // the shell may have redefined colours and written over the screen.
  endwin();
  curses_->loadedColours.fill(std::nullopt);
  clearok(curscr, TRUE);
  return true;
}

bool Terminal::drainInput() {
  if (setUpAgainAfterStop()) {
    if (shown_) {
      render();
    } else {
      doupdate();
    }
  }
  bool any = false;
  for (;;) {
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (!takeInput(status, static_cast<unsigned int>(value))) return any;
    any = true;
  }
}

void Terminal::checkHangUp() {
  pollfd input{curses_->inputFd, POLLIN, 0};
  if (::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) inputEnded_ = true;
}

std::optional<KeyCode> Terminal::poll() {
  curses_->select();
  drainInput();
  if (keys_.empty()) {
    if (!inputEnded_) checkHangUp();
    if (inputEnded_) throw ProgramError("Input past end of file");
    return std::nullopt;
  }
  KeyCode key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool Terminal::keyWaiting() {
  curses_->select();
  // Curses reads a key's bytes ahead as it decodes them: they are taken in
  // here, before the wait sleeps on the descriptor, so none is left behind.
  drainInput();
  return !keys_.empty() || inputEnded_;
}

void Terminal::prepareWait(WaitSet& wait) { inputSlot_ = wait.watch(curses_->inputFd, POLLIN); }

void Terminal::handleWake(const WaitSet& wait) {
  // A resize comes as a signal, without input: curses reports it to the
  // next read.
  curses_->select();
  const bool anything = drainInput();
  if (!anything && inputSlot_ && (wait.found(*inputSlot_) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    inputEnded_ = true;
  }
  inputSlot_.reset();
}

void Terminal::discardPending() {
  curses_->select();
  keys_.clear();
  flushinp();
}

}  // namespace vextral
