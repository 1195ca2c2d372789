// The door's nine screen files, checked as a caller's ANSI terminal would take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ScreenCase {
  const char* name;
  int max_rows;  // the last row the art may draw on
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

// The title may use 23 rows; an answer stops at 22, as row 23 is the continue prompt's.
constexpr ScreenCase kScreens[] = {
    {"HRRMPH.ANS", 23},  {"ANSWERA.ANS", 22}, {"ANSWERB.ANS", 22},
    {"ANSWERC.ANS", 22}, {"ANSWERD.ANS", 22}, {"ANSWERE.ANS", 22},
    {"ANSWERF.ANS", 22}, {"ANSWERG.ANS", 22}, {"ANSWERH.ANS", 22},
};

std::string ReadScreen(const std::string& name) {
  std::ifstream in(std::string(SCREENS_DIR) + "/" + name, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool AllowedSgr(int code) {
  return code == 0 || code == 1 || code == 5 || code == 7 || (code >= 30 && code <= 37) ||
         (code >= 40 && code <= 47);
}

// Enough of an 80 x 25 ANSI terminal to see where the art lands: characters and
// their background, the cursor, and whether anything scrolled. The door clears the
// screen to black before a file, so the screen starts blank on black.
class MiniTerminal {
 public:
  struct Cell {
    std::uint8_t ch = ' ';
    int background = 0;
  };

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::vector<int> params{0};
        std::size_t j = i + 2;
        for (; j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'); ++j) {
          if (bytes[j] == ';') params.push_back(0);
          else params.back() = params.back() * 10 + (bytes[j] - '0');
        }
        if (j < bytes.size()) Csi(bytes[j], params);
        i = j;
      } else if (b == '\r') {
        col_ = 1;
      } else if (b == '\n') {
        LineFeed();
      } else {
        if (col_ > 80) {
          col_ = 1;
          LineFeed();
        }
        cells_[row_ - 1][col_ - 1] = Cell{b, background_};
        if (row_ > lowest_drawn_) lowest_drawn_ = row_;
        ++col_;
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& c : cells_[row - 1]) text += static_cast<char>(c.ch);
    return text;
  }
  int LowestDrawnRow() const { return lowest_drawn_; }
  int CursorRow() const { return row_; }
  bool Scrolled() const { return scrolled_; }

 private:
  void LineFeed() {
    if (row_ == 25) scrolled_ = true;
    else ++row_;
  }

  void Csi(char final, const std::vector<int>& p) {
    switch (final) {
      case 'm':
        for (int code : p) {
          if (code == 0) background_ = 0;
          if (code >= 40 && code <= 47) background_ = code - 40;
        }
        break;
      case 'H':
      case 'f':
        row_ = std::clamp(p[0] == 0 ? 1 : p[0], 1, 25);
        col_ = std::clamp(p.size() > 1 && p[1] != 0 ? p[1] : 1, 1, 80);
        break;
      case 'C':
        col_ = std::min(80, col_ + (p[0] == 0 ? 1 : p[0]));
        break;
      case 'J':
        cells_ = {};
        row_ = col_ = 1;
        break;
      default:
        break;
    }
  }

  std::array<std::array<Cell, 80>, 25> cells_{};
  int row_ = 1, col_ = 1, background_ = 0;
  int lowest_drawn_ = 0;
  bool scrolled_ = false;
};

class ScreenFile : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    bytes_ = ReadScreen(GetParam().name);
    ASSERT_FALSE(bytes_.empty()) << GetParam().name << " is missing or empty in " << SCREENS_DIR;
  }
  std::string bytes_;
};

TEST_P(ScreenFile, CarriesNoLineBreakAndNoTrailer) {
  // Every row ends at column 80 with the terminal's own wrap: a CR LF after a full row wraps twice
  // on terminals whose wrap comes at once.
  EXPECT_EQ(bytes_.find_first_of("\r\n"), std::string::npos);
  // An end-of-file mark or a trailer record would reach the caller as text.
  EXPECT_EQ(bytes_.find('\x1A'), std::string::npos);
  EXPECT_EQ(bytes_.find("SAUCE"), std::string::npos);
}

TEST_P(ScreenFile, IsCp437ArtWithNoStrayControls) {
  bool has_art = false;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes_[i]);
    // A terminal acts on these (bell, tab, backspace...) instead of drawing them.
    if (b < 0x20 && b != 0x1B && b != '\r' && b != '\n') ADD_FAILURE() << "control byte " << int{b} << " at " << i;
    if (b >= 0xB0 && b <= 0xDF) has_art = true;
    // Box and block characters saved as UTF-8 begin E2 94, E2 95 or E2 96.
    if (b == 0xE2 && i + 1 < bytes_.size()) {
      const auto next = static_cast<std::uint8_t>(bytes_[i + 1]);
      EXPECT_FALSE(next >= 0x94 && next <= 0x96) << "UTF-8 line or block character at " << i;
    }
  }
  EXPECT_TRUE(has_art) << "no CP437 block or line characters";
}

TEST_P(ScreenFile, UsesOnlyTheAnsiSysDialect) {
  for (std::size_t i = bytes_.find('\x1B'); i != std::string::npos; i = bytes_.find('\x1B', i + 1)) {
    ASSERT_TRUE(i + 1 < bytes_.size() && bytes_[i + 1] == '[') << "ESC without [ at " << i;
    std::size_t j = i + 2;
    std::vector<int> params{0};
    while (j < bytes_.size() && (std::isdigit(static_cast<unsigned char>(bytes_[j])) || bytes_[j] == ';')) {
      if (bytes_[j] == ';') params.push_back(0);
      else params.back() = params.back() * 10 + (bytes_[j] - '0');
      ++j;
    }
    ASSERT_LT(j, bytes_.size()) << "sequence cut off at the end of the file";
    const char final = bytes_[j];
    const std::string seq = bytes_.substr(i + 1, j - i);
    if (final == 'm') {
      for (int code : params) EXPECT_TRUE(AllowedSgr(code)) << "colour code " << code << " in ESC" << seq;
    } else if (final == 'J') {
      EXPECT_EQ(params, std::vector<int>{2}) << "ESC" << seq;
    } else {
      EXPECT_TRUE(final == 'H' || final == 'f' || final == 'C') << "ESC" << seq;
    }
  }
}

TEST_P(ScreenFile, PaintsEveryRowTo80ColumnsEndingOnBlack) {
  // A terminal without back-colour erase shows every cell the art leaves to the clear in its own
  // default colours: each row's 80 cells are written, the 80th a blank on black, and the file
  // ends in the plain colours.
  int cells = 0;
  int background = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (bytes_[i] == '\x1B') {
      const std::size_t end = bytes_.find('m', i);
      ASSERT_NE(end, std::string::npos);
      if (bytes_.compare(i, end + 1 - i, "\x1b[0;37;40m") == 0) background = 0;
      else if (end >= 2 && bytes_[end - 2] == '4') background = bytes_[end - 1] - '0';
      i = end;
      continue;
    }
    ++cells;
    if (cells % 80 == 0) {
      EXPECT_EQ(bytes_[i], ' ') << "row " << cells / 80;
      EXPECT_EQ(background, 0) << "row " << cells / 80;
    }
  }
  EXPECT_EQ(cells, GetParam().max_rows * 80);
}

TEST_P(ScreenFile, StaysAboveItsLastRowWithoutScrolling) {
  MiniTerminal term;
  term.Feed(bytes_);
  EXPECT_FALSE(term.Scrolled());
  EXPECT_LE(term.LowestDrawnRow(), GetParam().max_rows);
  // The last row ends with its wrap still to come: the cursor stays on it.
  EXPECT_EQ(term.CursorRow(), GetParam().max_rows);
}

INSTANTIATE_TEST_SUITE_P(AllNine, ScreenFile, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& screen) {
                           std::string name = screen.param.name;
                           return name.substr(0, name.find('.'));
                         });

TEST(TitleScreen, LeavesTheQuestionFieldBlankOnBlack) {
  // "What is your complaint?" is written at row 3, column 23, and the echo lands at 46.
  MiniTerminal term;
  term.Feed(ReadScreen("HRRMPH.ANS"));
  for (int col = 23; col <= 47; ++col) {
    EXPECT_EQ(term.At(3, col).ch, ' ') << "column " << col;
    EXPECT_EQ(term.At(3, col).background, 0) << "column " << col;
  }
}

TEST(TitleScreen, ListsTheEightLettersToType) {
  MiniTerminal term;
  term.Feed(ReadScreen("HRRMPH.ANS"));
  std::string text;
  for (int row = 1; row <= 25; ++row) text += term.RowText(row) + "\n";
  for (char letter = 'A'; letter <= 'H'; ++letter) {
    bool listed = false;
    for (std::size_t at = text.find(letter); at != std::string::npos && !listed; at = text.find(letter, at + 1)) {
      const bool alone_before = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
      const bool key_after = at + 1 < text.size() && (text[at + 1] == ')' || text[at + 1] == ']');
      listed = alone_before && key_after;
    }
    EXPECT_TRUE(listed) << "no menu entry for " << letter;
  }
}

}  // namespace
