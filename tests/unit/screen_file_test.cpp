// Screen files in chunks, the abort keys, the continue prompt and the repaint of a saved screen.
#include <gtest/gtest.h>

#include "framework/core/session_record.h"
#include "framework/console/screen_file.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

// Shows files and saved screens to a fake ANSI caller and compares the exact bytes sent, or the
// cells left on the local screen. Files are written to a temporary directory, and keys are queued
// before the call because the code looks for them while it sends. TakeSent also empties the
// record, so a test that shows several files must take the output after each one.
struct ScreenFileTest : ::testing::Test {
  TestPlatform os;
  TempDir dir;
  void SetUp() override {
    os.visit.caller.LocalDisplay = true;
    os.visit.caller.BaudText = "LOCAL";
    AnsiCallerOnLine(os);
  }
};

TEST_F(ScreenFileTest, WholeFileIsSentWhateverItsLength) {
  // The lengths cover an empty file, exactly one first chunk of 256 bytes, one byte more, and
  // files of several chunks.
  for (std::size_t length : {0u, 1u, 256u, 257u, 1000u, 200'003u}) {
    std::string contents;
    for (std::size_t i = 0; i < length; ++i) contents += static_cast<char>('a' + i % 26);
    ShowScreenFile(os.visit, dir.Write("S.ANS", contents), 0, 1);
    EXPECT_EQ(os.kit.TakeSent(), contents) << length;
  }
}

// A line that takes more than a terminal in one write is offered runs that long, and no longer;
// the caller gets the same bytes either way.
TEST_F(ScreenFileTest, RunsGrowToWhatTheLineTakesAtOnce) {
  std::string contents;
  for (std::size_t i = 0; i < 600'000; ++i) contents += static_cast<char>('a' + i % 26);
  for (const std::size_t line_run : {std::size_t{0}, std::size_t{16 * 1024}, std::size_t{128 * 1024}}) {
    SCOPED_TRACE(line_run);
    os.kit.run_bytes = line_run;
    os.kit.longest_send = 0;
    ShowScreenFile(os.visit, dir.Write("S.ANS", contents), 0, 1);
    EXPECT_TRUE(os.kit.TakeSent() == contents);
    EXPECT_EQ(os.kit.longest_send, std::max<std::size_t>(line_run, 32 * 1024));
  }
}

TEST_F(ScreenFileTest, CallerAbortKeysStopBeforeTheNextChunk) {
  std::string contents(1024, 'x');
  std::string path = dir.Write("S.ANS", contents);
  os.kit.Receive("a");
  ShowScreenFile(os.visit, path, 0, 1);
  EXPECT_EQ(os.kit.TakeSent().size(), 1024u);  // "a" is no abort key, and it is lost
  EXPECT_FALSE(os.kit.ByteWaiting());
  // One byte is taken before each chunk: "a" lets the first 256 bytes go, then "q" stops the
  // second chunk.
  os.kit.Receive("aq");
  ShowScreenFile(os.visit, path, 0, 1);
  EXPECT_EQ(os.kit.TakeSent().size(), 256u);
  // A local key is seen before the first chunk, so nothing is sent.
  os.keyboard.Press("k");
  ShowScreenFile(os.visit, path, 0, 1);
  EXPECT_EQ(os.kit.TakeSent().size(), 0u);
  os.kit.Receive("X");
  // With the last argument 0 a waiting key does not stop the file, and all 1024 bytes go out.
  ShowScreenFile(os.visit, path, 0, 0);
  EXPECT_EQ(os.kit.TakeSent().size(), 1024u);
}

TEST_F(ScreenFileTest, MissingFileSaysSoWithABell) {
  ShowScreenFile(os.visit, "  NOSUCH.ANS ", 0, 1);
  std::string sent = os.kit.TakeSent();
  EXPECT_EQ(sent.substr(0, 2), "\r\n");
  EXPECT_NE(sent.find("\x1b[1;31;40mFile not found!\x1b[0;37;40m\a\r\n"), std::string::npos);
  EXPECT_EQ(os.clock.slept_ms, platform::DelayUnitsToMilliseconds(2));
}

TEST_F(ScreenFileTest, PressEnterOnAnAnsiTerminalAtRow23) {
  os.visit.console.CursorRow = 23;
  os.visit.console.CursorCol = 5;
  os.kit.Receive("junk\r");
  PressEnter(os.visit);
  std::string sent = os.kit.TakeSent();
  EXPECT_EQ(sent.substr(0, 2), "\r\n");
  EXPECT_NE(sent.find("\x1b[23;26f"), std::string::npos);
  EXPECT_EQ(sent.find("junk"), std::string::npos);  // nothing typed is shown
  EXPECT_EQ(os.visit.console.CursorRow, 23);
  EXPECT_EQ(os.visit.console.CursorCol, 1);
  // The typed text is hidden from the caller but still lands in InputLine, replacing what was
  // there.
  EXPECT_EQ(os.visit.console.InputLine, "junk");
}

TEST_F(ScreenFileTest, PressEnterWithoutAnsiSendsOneBreakAndThePaddedPrompt) {
  os.visit.caller.AnsiMode = false;
  os.visit.console.CursorRow = 10;
  os.kit.Receive("\r");
  PressEnter(os.visit);
  // The whole output is compared, so a break sent after Enter would fail here.
  EXPECT_EQ(os.kit.TakeSent(), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
}

TEST_F(ScreenFileTest, RepaintWritesOneRunPerColour) {
  std::vector<std::uint16_t> saved(platform::kScreenCells, platform::MakeCell('.', 0x07));
  saved[0] = platform::MakeCell('A', 0x8C);  // blinking bright red
  RepaintScreen(os.visit, saved);
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("\x1b[1;1f\x1b[1;31;40m\x1b[0;37;40m\x1b[1;1f\x1b[1;31;40m\x1b[5;31;40mA\x1b[0;37;40m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2;1f\x1b[0;37;40m" + std::string(80, '.') + "\x1b[0;37;40m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[23;1f\x1b[0;37;40m" + std::string(80, '.') + "\x1b[0;37;40m"), std::string::npos);
}

}  // namespace

namespace {
TEST_F(ScreenFileTest, RepaintPutsTheLocalScreenBackCellForCell) {
  std::vector<std::uint16_t> saved(platform::kScreenCells);
  for (std::size_t i = 0; i < saved.size(); ++i)
    saved[i] = platform::MakeCell(static_cast<std::uint8_t>('A' + (i / 80) % 26), static_cast<std::uint8_t>(1 + (i / 7) % 15));
  RepaintScreen(os.visit, saved);
  for (int row = 1; row <= 23; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(os.console.Screen().CellAt(row, col), saved[static_cast<std::size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
}
}  // namespace

namespace {
TEST_F(ScreenFileTest, ACallersAbortKeyStopsALongFileBetweenRuns) {
  std::string contents;
  for (std::size_t i = 0; i < 300'000; ++i) contents += static_cast<char>('a' + i % 23);
  const std::string path = dir.Write("S.ANS", contents);
  // Each look takes one byte: "a" and "b" are no abort keys, "q" is, after two runs of the file.
  os.kit.Receive("abq");
  ShowScreenFile(os.visit, path, 0, 1);
  const std::string sent = os.kit.TakeSent();
  // The looks take "a" before 256 bytes, "b" before the next 512 and "q" before the third run, so
  // 768 bytes are sent.
  EXPECT_EQ(sent, contents.substr(0, 256 + 512));
  EXPECT_FALSE(os.kit.ByteWaiting());
  // Past its end the file takes no key: one look per run of it, none after.
  os.kit.Receive("abc");
  ShowScreenFile(os.visit, dir.Write("T.ANS", std::string(256 + 10, 'y')), 0, 1);
  EXPECT_EQ(os.kit.TakeSent(), std::string(266, 'y'));
  // A file of 266 bytes makes two runs, 256 and 10, which use up "a" and "b" and leave "c"
  // waiting.
  EXPECT_EQ(os.kit.ReadByte(), 'c');
  os.kit.Receive("a");
  ShowScreenFile(os.visit, dir.Write("E.ANS", ""), 0, 1);
  // An empty file has no run to send, so the waiting key is left for whatever reads next.
  EXPECT_TRUE(os.kit.ByteWaiting());
}
}  // namespace
