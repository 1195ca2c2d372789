#include "platform/terminal/ansi_interpreter.h"

#include <algorithm>
#include <array>

namespace tessera::platform {
namespace {

enum class Action : std::uint8_t {
  None,         // drop the byte
  Print,        // draw the byte's glyph at the cursor
  Execute,      // a control: CR, LF, BS, TAB, BEL (others are dropped)
  ClearParams,  // ESC [ seen: a new sequence begins
  Param,        // a digit of the current parameter
  Separator,    // ';': the next parameter begins
  Malformed,    // a byte this dialect never uses inside a sequence: swallow the whole sequence
  Dispatch,     // the final byte
  Reground,     // a lone ESC: drop it and take the byte as ordinary text
};

using StateIndex = std::uint8_t;
constexpr StateIndex kGround = 0, kEscape = 1, kCsiParam = 2;

struct Edge {
  std::uint8_t first, last;
  Action action;
  StateIndex next;
};

// The first row whose range holds the byte wins; every table ends in a catch-all row.
constexpr Edge kGroundEdges[] = {
    {0x07, 0x07, Action::Execute, kGround},  // BEL
    {0x08, 0x0A, Action::Execute, kGround},  // BS TAB LF
    {0x0D, 0x0D, Action::Execute, kGround},  // CR
    {0x1B, 0x1B, Action::None, kEscape},
    // Every other byte, control codes too, is a glyph in PC text memory.
    {0x00, 0xFF, Action::Print, kGround},
};

constexpr Edge kEscapeEdges[] = {
    {'[', '[', Action::ClearParams, kCsiParam},
    {0x1B, 0x1B, Action::None, kEscape},  // ESC ESC: the first one is dropped
    {0x00, 0xFF, Action::Reground, kGround},
};

constexpr Edge kCsiEdges[] = {
    {0x1B, 0x1B, Action::None, kEscape},  // a new sequence abandons the broken one
    {0x00, 0x1F, Action::Execute, kCsiParam},
    {'0', '9', Action::Param, kCsiParam},
    {';', ';', Action::Separator, kCsiParam},
    {0x20, 0x2F, Action::Malformed, kCsiParam},  // intermediates
    {0x3A, 0x3F, Action::Malformed, kCsiParam},  // ':' and private markers < = > ?
    {0x40, 0x7E, Action::Dispatch, kGround},
    {0x7F, 0x7F, Action::None, kCsiParam},
    // A high byte inside a sequence means it was cut short: end it without drawing anything.
    {0x00, 0xFF, Action::None, kGround},
};

struct EdgeTable {
  const Edge* edges;
  std::size_t size;
};
constexpr EdgeTable kTables[] = {
    {kGroundEdges, std::size(kGroundEdges)},
    {kEscapeEdges, std::size(kEscapeEdges)},
    {kCsiEdges, std::size(kCsiEdges)},
};

// The byte loop stops at the first row that matches and never looks past a table's end, so the
// last row of each table must take every byte.
template <std::size_t N>
constexpr bool EndsInCatchAll(const Edge (&edges)[N]) {
  return N > 0 && edges[N - 1].first == 0x00 && edges[N - 1].last == 0xFF;
}
static_assert(EndsInCatchAll(kGroundEdges), "the ground table must end in a catch-all row");
static_assert(EndsInCatchAll(kEscapeEdges), "the escape table must end in a catch-all row");
static_assert(EndsInCatchAll(kCsiEdges), "the CSI table must end in a catch-all row");

// What the ground state does not draw as a glyph (kGroundEdges), one flag a byte.
constexpr std::array<bool, 256> kGroundControl = [] {
  std::array<bool, 256> control{};
  for (int byte : {0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B}) control[static_cast<std::size_t>(byte)] = true;
  return control;
}();

// What a CSI sequence's parameters are written in here: digits and separators.
constexpr std::array<bool, 256> kParamByte = [] {
  std::array<bool, 256> param{};
  for (int byte = '0'; byte <= '9'; ++byte) param[static_cast<std::size_t>(byte)] = true;
  param[';'] = true;
  return param;
}();

// ANSI colour order (black red green yellow blue magenta cyan white) as PC colour numbers.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kMaxParamValue = 9999;

// A whole colour sequence at `at` whose first parameter resets every colour, so that what came
// before it does not count: its end, or nullptr.
inline const char* ResettingColour(const char* at, const char* end) {
  if (end - at < 3 || at[1] != '[') return nullptr;
  const char* p = at + 2;
  if (*p == '0') ++p;
  if (p == end || (*p != ';' && *p != 'm')) return nullptr;
  int separators = 0;
  for (; p < end && kParamByte[static_cast<std::uint8_t>(*p)]; ++p) separators += *p == ';';
  // Past that many parameters the sequence is malformed, and changes nothing.
  if (p == end || *p != 'm' || separators >= AnsiInterpreter::kMaxParams) return nullptr;
  return p + 1;
}

}  // namespace

struct AnsiActions {
  using Handler = void (*)(AnsiInterpreter&);

  static int Param(const AnsiInterpreter& a, int i) { return i < a.param_count_ ? a.params_[i] : 0; }
  // A missing or zero count means 1.
  static int Count(const AnsiInterpreter& a, int i) { return std::max(1, Param(a, i)); }

  static void Erase(AnsiInterpreter& a, int row, int from_col, int to_col) {
    std::uint8_t attribute = a.screen_.Attribute();
    for (int col = from_col; col <= to_col; ++col) a.screen_.WriteCell(row, col, ' ', attribute);
  }

  static void CursorPosition(AnsiInterpreter& a) { a.screen_.Locate(Count(a, 0), Count(a, 1)); }
  static void CursorUp(AnsiInterpreter& a) { a.screen_.Locate(a.screen_.Row() - Count(a, 0), a.screen_.Col()); }
  static void CursorDown(AnsiInterpreter& a) { a.screen_.Locate(a.screen_.Row() + Count(a, 0), a.screen_.Col()); }
  static void CursorForward(AnsiInterpreter& a) {
    a.screen_.Locate(a.screen_.Row(), a.screen_.Col() + Count(a, 0));
  }
  static void CursorBack(AnsiInterpreter& a) { a.screen_.Locate(a.screen_.Row(), a.screen_.Col() - Count(a, 0)); }
  static void SaveCursor(AnsiInterpreter& a) {
    a.saved_row_ = a.screen_.Row();
    a.saved_col_ = a.screen_.Col();
  }
  static void RestoreCursor(AnsiInterpreter& a) { a.screen_.Locate(a.saved_row_, a.saved_col_); }

  // Erasing stays inside the text window, so a screen cleared by ANSI art keeps the status rows.
  static void EraseDisplay(AnsiInterpreter& a) {
    TextScreen& s = a.screen_;
    int row = s.Row(), col = s.Col();
    switch (Param(a, 0)) {
      case 0:
        Erase(a, row, col, kScreenCols);
        for (int r = row + 1; r <= s.WindowBottom(); ++r) Erase(a, r, 1, kScreenCols);
        break;
      case 1:
        for (int r = s.WindowTop(); r < row; ++r) Erase(a, r, 1, kScreenCols);
        Erase(a, row, 1, col);
        break;
      case 2: s.ClearWindow(); break;
      default: break;
    }
  }

  static void EraseLine(AnsiInterpreter& a) {
    int row = a.screen_.Row(), col = a.screen_.Col();
    switch (Param(a, 0)) {
      case 0: Erase(a, row, col, kScreenCols); break;
      case 1: Erase(a, row, 1, col); break;
      case 2: Erase(a, row, 1, kScreenCols); break;
      default: break;
    }
  }

  static void SetGraphicRendition(AnsiInterpreter& a) {
    // The console's own colour calls and colour sequences share one attribute: start from the
    // screen's when someone else changed it since the last sequence.
    if (a.screen_.Attribute() != a.last_attribute_) a.LoadColourFromScreen();
    int count = std::max(1, a.param_count_);
    for (int i = 0; i < count; ++i) {
      int p = Param(a, i);
      if (p == 0) {
        a.bold_ = a.blink_ = a.reverse_ = false;
        a.foreground_ = 7;
        a.background_ = 0;
      } else if (p == 1) {
        a.bold_ = true;
      } else if (p == 5) {
        a.blink_ = true;
      } else if (p == 7) {
        a.reverse_ = true;
      } else if (p >= 30 && p <= 37) {
        a.foreground_ = kAnsiToPc[p - 30];
      } else if (p >= 40 && p <= 47) {
        a.background_ = kAnsiToPc[p - 40];
      }
    }
    a.last_attribute_ = a.ColourAttribute();
    a.screen_.SetAttribute(a.last_attribute_);
  }

  struct Final {
    std::uint8_t byte;
    Handler handler;
  };
  static constexpr Final kFinals[] = {
      {'A', CursorUp},             // CUU
      {'B', CursorDown},           // CUD
      {'C', CursorForward},        // CUF
      {'D', CursorBack},           // CUB
      {'H', CursorPosition},       // CUP
      {'J', EraseDisplay},         // ED
      {'K', EraseLine},            // EL
      {'f', CursorPosition},       // HVP
      {'m', SetGraphicRendition},  // SGR
      {'s', SaveCursor},           // SCP
      {'u', RestoreCursor},        // RCP
  };

  static void Dispatch(AnsiInterpreter& a, std::uint8_t final_byte) {
    if (a.malformed_) return;
    // Art is nearly all colour sequences: they are looked for first.
    if (final_byte == 'm') return SetGraphicRendition(a);
    for (const Final& f : kFinals)
      if (f.byte == final_byte) return f.handler(a);
    // Any other final (mode changes, status reports, ...) is swallowed.
  }

  static void Execute(AnsiInterpreter& a, std::uint8_t byte) {
    TextScreen& s = a.screen_;
    switch (byte) {
      case '\t': s.Locate(s.Row(), std::min(kScreenCols, ((s.Col() - 1) / 8 + 1) * 8 + 1)); break;
      case '\a':
      case '\b':
      case '\n':
      case '\r': {
        char c = static_cast<char>(byte);
        s.Print(std::string_view(&c, 1));
        break;
      }
      default: break;
    }
  }

  static void Digit(AnsiInterpreter& a, std::uint8_t byte) {
    if (a.param_count_ == 0) a.param_count_ = 1;
    int& p = a.params_[a.param_count_ - 1];
    p = std::min(kMaxParamValue, p * 10 + (byte - '0'));
  }

  static void Separator(AnsiInterpreter& a) {
    if (a.param_count_ == 0) a.param_count_ = 1;
    if (a.param_count_ == AnsiInterpreter::kMaxParams) {
      a.malformed_ = true;
      return;
    }
    a.params_[a.param_count_++] = 0;
  }
};

std::uint8_t AnsiInterpreter::ColourAttribute() const {
  int fg = reverse_ ? background_ : foreground_;
  int bg = reverse_ ? foreground_ : background_;
  return static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | (bold_ ? 8 : 0) | fg);
}

void AnsiInterpreter::LoadColourFromScreen() {
  std::uint8_t a = screen_.Attribute();
  foreground_ = a & 7;
  bold_ = (a & 8) != 0;
  background_ = (a >> 4) & 7;
  blink_ = (a & 0x80) != 0;
  reverse_ = false;
}

void AnsiInterpreter::Step(std::uint8_t byte) {
  const EdgeTable& table = kTables[static_cast<int>(state_)];
  const Edge* edge = table.edges;
  while (byte < edge->first || byte > edge->last) ++edge;  // the catch-all row always matches
  state_ = static_cast<State>(edge->next);
  switch (edge->action) {
    case Action::None: break;
    case Action::Print: screen_.PutChar(byte); break;
    case Action::Execute: AnsiActions::Execute(*this, byte); break;
    case Action::ClearParams:
      params_.fill(0);
      param_count_ = 0;
      malformed_ = false;
      break;
    case Action::Param: AnsiActions::Digit(*this, byte); break;
    case Action::Separator: AnsiActions::Separator(*this); break;
    case Action::Malformed: malformed_ = true; break;
    case Action::Dispatch: AnsiActions::Dispatch(*this, byte); break;
    case Action::Reground: Step(byte); break;
  }
}

void AnsiInterpreter::Feed(std::string_view bytes) { Run(bytes, false); }

std::size_t AnsiInterpreter::Skim(std::string_view bytes) { return Run(bytes, true); }

const char* AnsiInterpreter::TakeSequence(const char* at, const char* end) {
  if (end - at < 3 || at[1] != '[') return nullptr;
  // As the byte loop takes it (ClearParams, Param, Separator, Dispatch), with any byte it would
  // not take so left to it: it starts again at the ESC, so nothing half done here counts. The
  // parameter being read is kept aside and stored when it ends; only the parameters begun count.
  int count = 0, value = 0;
  for (const char* p = at + 2; p < end; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    if (byte >= '0' && byte <= '9') {
      count = std::max(count, 1);
      value = std::min(kMaxParamValue, value * 10 + (byte - '0'));
    } else if (byte == ';') {
      count = std::max(count, 1);
      if (count == kMaxParams) return nullptr;
      params_[static_cast<std::size_t>(count++ - 1)] = value;
      value = 0;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      if (count > 0) params_[static_cast<std::size_t>(count - 1)] = value;
      param_count_ = count;
      malformed_ = false;
      state_ = State::Ground;
      AnsiActions::Dispatch(*this, byte);
      return p + 1;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

std::size_t AnsiInterpreter::Run(std::string_view bytes, bool stop_at_clear) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const std::uint64_t clears = screen_.WholeScreenClears();
  const auto cleared = [&] { return stop_at_clear && screen_.WholeScreenClears() != clears; };
  // On a screen that keeps no cells, text does not look at the colours: a colour sequence waits
  // until something does (any other sequence or control, or the end of the bytes), and one that
  // resets every colour before then makes it moot. Art sets the colours for nearly every run.
  const bool colours_wait = !screen_.CellsKept();
  const char* waiting = nullptr;
  const auto settle = [&] {
    if (waiting != nullptr) TakeSequence(waiting, end);
    waiting = nullptr;
  };
  for (const char* p = begin; p < end;) {
    if (state_ == State::Ground) {
      const char* run = p;
      while (p < end && !kGroundControl[static_cast<std::uint8_t>(*p)]) ++p;
      if (p > run) screen_.PutRun(std::string_view(run, static_cast<std::size_t>(p - run)));
      if (p == end) break;
      if (*p == 0x1B) {
        if (colours_wait) {
          if (const char* past = ResettingColour(p, end)) {
            waiting = p;
            p = past;
            continue;
          }
        }
        settle();
        if (const char* past = TakeSequence(p, end)) {
          p = past;
          if (cleared()) return static_cast<std::size_t>(p - begin);
          continue;
        }
      }
    }
    settle();
    Step(static_cast<std::uint8_t>(*p++));
    if (cleared()) return static_cast<std::size_t>(p - begin);
  }
  settle();
  return std::string_view::npos;
}

void AnsiInterpreter::Adopt(const AnsiInterpreter& other) {
  state_ = other.state_;
  params_ = other.params_;
  param_count_ = other.param_count_;
  malformed_ = other.malformed_;
  bold_ = other.bold_, blink_ = other.blink_, reverse_ = other.reverse_;
  foreground_ = other.foreground_, background_ = other.background_;
  last_attribute_ = other.last_attribute_;
  saved_row_ = other.saved_row_, saved_col_ = other.saved_col_;
}

}  // namespace tessera::platform
