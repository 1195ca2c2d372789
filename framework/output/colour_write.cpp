#include "framework/output/colour_write.h"

#include <string_view>
#include <utility>

#include "platform/console/local_console.h"
#include "platform/linux/clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/serial_kit.h"
#include "framework/core/session_record.h"
#include "framework/output/output_primitives.h"

namespace tessera::detail {

namespace {

// Where a text or a coloured part ends: light grey on the palette's black, set explicitly.
// A bare reset would leave the terminal's own default colours, which on many themes are not
// the palette's black, so rows would show in two blacks.
constexpr std::string_view kNormal = "\x1b[0;37;40m";

// Marker characters and the colour of the part they enclose.
int MarkerColour(char c) {
  switch (c) {
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    case '~': return 9;
    case '`': return 10;
    default: return -1;
  }
}
bool IsMarker(char c) { return MarkerColour(c) >= 0; }
bool IsPrefix(char c) { return c == '*' || c == '%'; }

// The colour sequence, made to blink: for a bright colour the sequence is repeated and the
// second one's intensity digit becomes 5, so the first keeps the bold.
std::string BlinkingSequence(std::string sequence, int colour) {
  if (colour > 7) {
    sequence = sequence + sequence;
    sequence[12] = '5';
  } else {
    sequence[2] = '5';
  }
  return sequence;
}

std::string Sequence(VisitState& visit, int colour, std::int16_t background, bool blink) {
  std::string s = MakeColourSequences(visit, static_cast<std::int16_t>(colour), background).Whole();
  return blink ? BlinkingSequence(s, colour) : s;
}

void RemoveFirst(std::string& text, char c) {
  auto pos = text.find(c);
  if (pos != std::string::npos) text.erase(pos, 1);
}

// Letter case 1 makes the text upper case, -1 lower case.
void ChangeCase(std::string& text, std::int16_t letter_case) {
  if (letter_case == 1 || letter_case == -1)
    for (char& c : text) {
      if (letter_case == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (letter_case == -1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
}

// Each pair of markers colours the part between them (a prefix before the first makes it dim,
// blinking, or both); visible loses the markers and prefixes.
void ColourMarkedParts(VisitState& visit, std::string& coloured, std::string& visible, int fg, std::int16_t background,
                       std::int16_t blink) {
  if (visible.find_first_of("*%") != std::string::npos) StripMarkerPrefixes(visible, 0);
  std::size_t p = 0;
  while (p < coloured.size()) {
    char marker = coloured[p];
    std::size_t q = IsMarker(marker) ? coloured.find(marker, p + 1) : std::string::npos;
    if (q == std::string::npos) {
      ++p;
      continue;
    }
    RemoveFirst(visible, marker);
    RemoveFirst(visible, marker);
    int segment_colour = MarkerColour(marker);
    bool segment_blinks = false;
    std::size_t before_end = p;
    if (p >= 2 && IsPrefix(coloured[p - 1]) && IsPrefix(coloured[p - 2]) && coloured[p - 1] != coloured[p - 2]) {
      before_end = p - 2;
      segment_blinks = true;
      segment_colour -= 8;
    } else if (p >= 1 && coloured[p - 1] == '*') {
      before_end = p - 1;
      segment_colour -= 8;
    } else if (p >= 1 && coloured[p - 1] == '%') {
      before_end = p - 1;
      segment_blinks = true;
    }
    std::string before = coloured.substr(0, before_end);
    std::string after = Sequence(visit, fg, background, blink != 0) + coloured.substr(q + 1);
    std::string segment_sequence = Sequence(visit, segment_colour, background, segment_blinks);
    std::string segment = segment_sequence + coloured.substr(p + 1, q - p - 1);
    coloured = before + std::string(kNormal) + segment + std::string(kNormal) + after;
    // Pairs inside the segment are replaced in their turn.
    p = before.size() + kNormal.size() + segment_sequence.size();
  }
}

// The tracked cursor held to the text window, then moved to centre the text when asked.
void PlaceCursor(VisitState& visit, const std::string& visible, std::int16_t centre) {
  if (visit.console.CursorRow < 1) visit.console.CursorRow = 1;
  const int window = TextWindowRows(visit);
  if (visit.console.CursorRow > window) visit.console.CursorRow = static_cast<std::int16_t>(window);
  if (visit.console.CursorCol < 1) visit.console.CursorCol = 1;
  if (visit.console.CursorCol > platform::kScreenCols) visit.console.CursorCol = platform::kScreenCols;

  const std::size_t width = TextCells(visit, visible);
  if (centre == 1 && width <= platform::kScreenCols) {
    int s = platform::kScreenCols - static_cast<int>(width);
    visit.console.CursorCol = static_cast<std::int16_t>(s > 1 ? s / 2 : 1);
  }
}

// What goes out: positioned and coloured for an ANSI terminal, the plain text for any other.
std::string PositionedText(VisitState& visit, const std::string& coloured, const std::string& visible) {
  if (!visit.caller.AnsiMode) return visible;
  const std::string& shown = visit.caller.GraphicsCapable ? coloured : visible;
  std::string output;
  output.reserve(12 + shown.size() + kNormal.size());
  output.append("\x1b[").append(std::to_string(visit.console.CursorRow)).append(";");
  output.append(std::to_string(visit.console.CursorCol)).append("f").append(shown).append(kNormal);
  return output;
}

}  // namespace

void StripMarkerPrefixes(std::string& text, std::size_t start) {
  const std::size_t n = text.size();
  for (std::size_t k = start; k < n; ++k) {
    if (k + 2 < text.size() && IsPrefix(text[k]) && IsPrefix(text[k + 1]) && text[k] != text[k + 1] &&
        IsMarker(text[k + 2]))
      text.erase(k, 3);
    if (k + 1 < text.size() && IsPrefix(text[k]) && IsMarker(text[k + 1])) text.erase(k, 2);
  }
}

void ColourWrite(VisitState& visit, std::string text, const WriteStyle& style) {
  if (style.row != 0) visit.console.CursorRow = style.row;
  if (style.column != 0) visit.console.CursorCol = style.column;

  ChangeCase(text, style.letter_case);

  int fg = (style.foreground >= 0 && style.foreground <= 15) ? style.foreground : 15;
  std::string coloured = Sequence(visit, fg, style.background, style.blink) + text;
  std::string visible = std::move(text);

  if (style.markers) ColourMarkedParts(visit, coloured, visible, fg, style.background, style.blink);

  PlaceCursor(visit, visible, style.centre);
  const std::string output = PositionedText(visit, coloured, visible);

  if (visit.caller.LocalDisplay) WriteConsoleDevice(visit, visit.console.CursorRow, visit.console.CursorCol, output);
  if (!visit.caller.LocalMode) {
    if (style.beep)
      SendToCaller(visit, output + "\a");
    else
      SendToCaller(visit, output);
  }

  // The text is UTF-8: the cursor moves by the cells it takes on the caller's screen, not by bytes.
  int col = visit.console.CursorCol + static_cast<int>(TextCells(visit, visible));
  visit.console.CursorCol = static_cast<std::int16_t>(col > platform::kScreenCols ? platform::kScreenCols : col);
  if (style.new_line) NewLines(visit, 1);
  visit.Console().SetColour(15, 0);
}

void ClearToEol(VisitState& visit, std::int16_t row, std::int16_t column, std::int16_t background) {
  if (row < 1 || row > TextWindowRows(visit) || column < 1 || column > platform::kScreenCols) return;
  std::string clear = MakeColourSequences(visit, 15, background).Whole() + "\x1b[0K";
  // No CR LF after the local copy: at row 23 it would scroll the text window, and the local
  // cursor is placed again below anyway.
  if (visit.caller.LocalDisplay) WriteConsoleDevice(visit, row, column, clear);
  if (!visit.caller.LocalMode) {
    ColourWrite(visit, "", {.foreground = 0, .row = row, .column = column});
    SendToCaller(visit, clear);
  }
  ColourWrite(visit, "", {.foreground = 0, .row = visit.console.CursorRow, .column = visit.console.CursorCol});
  visit.Console().Locate(visit.console.CursorRow, visit.console.CursorCol);
}

}  // namespace tessera::detail
