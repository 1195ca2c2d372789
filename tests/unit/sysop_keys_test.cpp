// The sysop's hot keys, the display toggle, chat and the shell, driven through the input loop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/console/prompted_input.h"
#include "unit/prompts.h"
#include "framework/core/visit_clock.h"
#include "framework/output/status_line.h"
#include "framework/console/sysop_keys.h"
#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/dropfiles/drop_file_table.h"
#include "platform/linux/door_error.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

std::string Key(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct SysopKeysTest : ::testing::Test {
  TestPlatform os;
  void SetUp() override {
    os.visit.console.CrLf = "\r\n";
    os.visit.caller.AnsiMode = os.visit.caller.GraphicsCapable = os.visit.caller.LocalDisplay = true;
    os.visit.caller.LocalMode = false;
    os.visit.caller.BaudText = "LOCAL";
    os.visit.setup.ProgramName = "Harrumph";
    os.visit.setup.ProgramVersion = "v1.0";
    os.visit.caller.MinutesLeft = 60;
    os.visit.clock.InactivityTimeout = 300;
    os.visit.caller.NodeNumber = 4;
    os.visit.caller.ComPort = 1;
    os.visit.clock.DoorStartMinute = static_cast<std::int16_t>(os.clock.Seconds() / 60);
    os.visit.caller.CallTimeMinutes = os.visit.clock.DoorStartMinute;
    os.visit.caller.MinutesRemaining = 60;
    os.visit.console.CursorRow = os.visit.console.CursorCol = 1;
    std::int16_t word = 0;
    os.kit.OpenPort(1, word, {}, false);
  }
  // Waits for an answer line while the given keys arrive one a second.
  void Answer(const std::vector<std::string>& local_keys, const std::string& caller_after = "\r") {
    std::int64_t t = os.clock.Seconds();
    for (const auto& key : local_keys) os.keyboard.PressAt(++t, key);
    os.kit.ReceiveAt(t + 1, caller_after);
    PromptedInput(os.visit, kChatLine);
  }
  std::string MinutesLeftShown() { return Row(os, 25).substr(69, 4); }
};

TEST_F(SysopKeysTest, TimeAndLevelKeysShowOnTheStatusLine) {
  os.visit.caller.SecurityLevel = 55;
  Answer({Key(0x48), Key(0x48), Key(0x48)});
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, -15);
  EXPECT_EQ(MinutesLeftShown(), "  75");
  Answer({Key(0x50), Key(0x4D), Key(0x4D), Key(0x4B)});
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, -10);
  EXPECT_EQ(os.visit.caller.SecurityLevel, 56);
  EXPECT_NE(Row(os, 25).find("Sec(0)=56"), std::string::npos);
}

TEST_F(SysopKeysTest, GivenTimeStopsAtTheTopOfItsField) {
  os.visit.caller.MinutesLeft = 32767;
  Answer({Key(0x48)});  // wrapped, this would read as time expired
  EXPECT_EQ(MinutesRemainingNow(os.visit), 32767);
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, 0);
  Answer({Key(0x50), Key(0x48), Key(0x48)});  // taken time can be given back, no more
  EXPECT_EQ(MinutesRemainingNow(os.visit), 32767);
  Answer({Key(0x50)});
  EXPECT_EQ(MinutesRemainingNow(os.visit), 32762);
}

TEST_F(SysopKeysTest, KeysWithoutAnActionDoNothing) {
  const DropRecord before = os.visit.caller;
  for (int scan : {0x3B, 0x3C, 0x40, 0x49, 0x51, 0x52, 0x53, 0x4F}) EXPECT_FALSE(HandleSysopKey(os.visit, static_cast<std::uint16_t>(scan << 8)));
  EXPECT_FALSE(HandleSysopKey(os.visit, 27));  // Esc outside a chat
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, before.SysopTimeAdjust);
  EXPECT_EQ(os.visit.caller.LocalDisplay, before.LocalDisplay);
  EXPECT_FALSE(os.visit.console.ChatActive);
}

TEST_F(SysopKeysTest, DownArrowsUntilTimeRunsOut) {
  os.visit.caller.MinutesLeft = 11;
  std::vector<std::string> keys(2, Key(0x50));
  EXPECT_THROW(Answer(keys), DoorExit);
  EXPECT_NE(os.kit.TakeSent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(SysopKeysTest, HostFlagsToggleOnTheLegend) {
  os.visit.caller.PrinterOn = true;
  HandleSysopKey(os.visit, 0x3D00);
  EXPECT_FALSE(os.visit.caller.PrinterOn);
  EXPECT_TRUE(os.visit.console.HelpLegendShown);
  EXPECT_EQ(Row(os, 25)[11], 'N');
  HandleSysopKey(os.visit, 0x3D00);
  EXPECT_EQ(Row(os, 25)[11], 'Y');
  HandleSysopKey(os.visit, 0x3E00);
  EXPECT_EQ(Row(os, 25)[23], 'Y');
  HandleSysopKey(os.visit, 0x4100);
  EXPECT_EQ(Row(os, 25)[46], 'Y');
  HandleSysopKey(os.visit, 0x4700);  // Home: back to the caller display
  EXPECT_FALSE(os.visit.console.HelpLegendShown);
  EXPECT_NE(Row(os, 25).find("HOME=Help"), std::string::npos);
}

TEST_F(SysopKeysTest, NextFlagOnlyForThePcboardKinds) {
  os.visit.caller.DropFileKind = kDoorSysKind;
  os.visit.caller.SysopNextFlag = "";
  HandleSysopKey(os.visit, 0x2D00);
  EXPECT_EQ(os.visit.caller.SysopNextFlag, "");
  os.visit.caller.DropFileKind = kPcboardSysKind;
  HandleSysopKey(os.visit, 0x2D00);
  EXPECT_EQ(os.visit.caller.SysopNextFlag, "X");
  EXPECT_EQ(Row(os, 24)[73], 'X');
  HandleSysopKey(os.visit, 0x2D00);
  EXPECT_EQ(os.visit.caller.SysopNextFlag, " ");
  os.visit.caller.SysopNextFlag = "X";
  HandleSysopKey(os.visit, 0x3100);
  EXPECT_EQ(os.visit.caller.SysopNextFlag, "N");
}

TEST_F(SysopKeysTest, DisplayToggleStopsLocalOutputAndBringsTheStatusLineBack) {
  HandleSysopKey(os.visit, 0x4300);
  EXPECT_FALSE(os.visit.caller.LocalDisplay);
  os.kit.Receive("secret\r");
  Prompt typed = kChatLine;
  typed.text = "Type:";
  typed.row = 5;
  typed.column = 1;
  PromptedInput(os.visit, typed);
  EXPECT_EQ(os.console.Screen().DumpText(), std::string(25, '\n'));
  HandleSysopKey(os.visit, 0x4300);
  EXPECT_TRUE(os.visit.caller.LocalDisplay);
  EXPECT_NE(Row(os, 25).find("HOME=Help"), std::string::npos);
}

TEST_F(SysopKeysTest, EightSendsTheCallerBackWithTheFarewell) {
  os.visit.caller.DropFileKind = kGtuserBbsKind;
  EXPECT_THROW(Answer({Key(0x42)}), DoorExit);
  EXPECT_NE(os.kit.TakeSent().find("Thank you for using"), std::string::npos);
}

TEST_F(SysopKeysTest, ChatSharesTheLineCreditsItsMinutesAndRestoresTheAnswer) {
  os.clock.Set(10, 58, 0);
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = 10 * 60 + 58;
  os.visit.console.CursorRow = 5;
  os.visit.console.CursorCol = 1;
  std::int64_t t = os.clock.Seconds();
  os.kit.ReceiveAt(t + 1, "ab");                 // the interrupted answer
  os.keyboard.PressAt(t + 2, Key(0x44));          // F10
  os.kit.ReceiveAt(t + 3, "hi there\r");          // the caller's chat line
  os.keyboard.PressAt(t + 200, "y");              // keystrokes keep the chat alive
  os.keyboard.PressAt(t + 400, "o");
  os.keyboard.PressAt(t + 403, "\r");
  os.keyboard.PressAt(t + 422, "\x1b");           // Esc at 11:05
  os.kit.ReceiveAt(t + 423, "\r");                // the continue prompt
  os.kit.ReceiveAt(t + 424, "c\r");               // back to the answer
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "abc");
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, -7);
  EXPECT_FALSE(os.visit.console.ChatActive);
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Sysop CHAT active at 10:58"), std::string::npos);
  EXPECT_NE(sent.find("Sysop CHAT ended at 11:05"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[3;1f\x1b[1;32;40mh"), std::string::npos);  // typing echoed in colour 10 from row 3
  // The saved screen repainted, the interrupted answer in its echo colour.
  EXPECT_NE(sent.find("\x1b[5;1f\x1b[1;32;40ma\x1b[0;37;40m\x1b[5;2f\x1b[1;32;40mb\x1b[0;37;40m"), std::string::npos);
}

TEST_F(SysopKeysTest, AChatAcrossMidnightStillCreditsItsMinutes) {
  os.clock.Set(23, 58, 0);
  os.visit.clock.DoorStartMinute = os.visit.caller.CallTimeMinutes = 23 * 60 + 58;
  os.keyboard.PressAfter(1, Key(0x44));  // F10 at 23:58
  os.keyboard.PressAfter(250, "\x1b");  // Esc at 00:02
  os.keyboard.PressAfter(251, "\r");    // the continue prompt
  os.keyboard.PressAfter(252, "\r");    // back to the answer
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.caller.SysopTimeAdjust, -4);
  EXPECT_NE(os.kit.TakeSent().find("Sysop CHAT ended at 00:02"), std::string::npos);
}

TEST_F(SysopKeysTest, AChatAtTheQuestionDoesNotUseUpTheAnswerTime) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    os.visit.caller.SysopTimeAdjust = 0;
    std::int64_t t = os.clock.Seconds();
    os.keyboard.PressAt(t + 10, Key(0x44));  // F10, 10 s into the question's 240
    os.kit.ReceiveAt(t + 11, "hi\r");
    os.keyboard.PressAt(t + 200, "x");       // keystrokes keep the chat alive
    os.keyboard.PressAt(t + 400, "\r");
    os.keyboard.PressAt(t + 410, "\x1b");    // a chat of 400 s
    os.kit.ReceiveAt(t + 411, "\r");         // the continue prompt
    if (answered) os.kit.ReceiveAt(t + 420, "c");
    PromptedInput(os.visit, kComplaint);
    EXPECT_EQ(os.visit.console.InputLine, answered ? "c" : "-1");
    EXPECT_EQ(os.visit.caller.SysopTimeAdjust, -7);  // the chat's minutes credited
    // Unanswered, the question still ends: 240 s of its own besides the chat.
    if (!answered) {
      EXPECT_LE(os.clock.Seconds() - t, 240 + 401 + 2);
    }
  }
}

TEST_F(SysopKeysTest, TheShellAtTheQuestionDoesNotUseUpTheAnswerTime) {
  ::setenv("COMSPEC", "/bin/true", 1);
  std::int64_t t = os.clock.Seconds();
  os.keyboard.PressAt(t + 10, Key(0x3F));  // F5
  os.kit.ReceiveAt(t + 290, "\r");         // the caller answers "I'm back" late
  os.kit.ReceiveAt(t + 300, "c");
  PromptedInput(os.visit, kComplaint);
  EXPECT_EQ(os.visit.console.InputLine, "c");
  ::unsetenv("COMSPEC");
}

TEST_F(SysopKeysTest, ChatWithTheDisplayOffShowsItThenBlanksAgain) {
  os.visit.caller.LocalDisplay = false;
  std::int64_t t = os.clock.Seconds();
  os.keyboard.PressAt(t + 1, Key(0x44));
  os.keyboard.PressAt(t + 2, "\x1b");
  os.kit.ReceiveAt(t + 3, "\r");
  os.kit.ReceiveAt(t + 4, "\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_FALSE(os.visit.caller.LocalDisplay);
  EXPECT_EQ(os.console.Screen().DumpText(), std::string(25, '\n'));
}

TEST_F(SysopKeysTest, ShellReturnsToTheInterruptedAnswer) {
  ::setenv("COMSPEC", "/bin/true", 1);
  std::int64_t t = os.clock.Seconds();
  os.kit.ReceiveAt(t + 1, "ab");
  os.keyboard.PressAt(t + 2, Key(0x3F));
  os.kit.ReceiveAt(t + 3, "\r");  // the continue prompt after "I'm back"
  os.kit.ReceiveAt(t + 4, "c\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "abc");
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(sent.find("I'm back. Thanks for waiting!"), std::string::npos);
  ::unsetenv("COMSPEC");
}

TEST_F(SysopKeysTest, ShellThatCannotStartIsARunTimeError) {
  ::setenv("COMSPEC", "/no/such/shell", 1);
  EXPECT_THROW(HandleSysopKey(os.visit, 0x3F00), DoorError);
  ::unsetenv("COMSPEC");
}

}  // namespace

namespace {

std::string Folded(TestPlatform& os) {
  std::string text;
  for (platform::Cell cell : platform::FoldedStatusRow(os.console.Screen())) text += static_cast<char>(cell & 0xFF);
  return text;
}

}  // namespace

// On a 24-line terminal one row holds the status: row 24 with row 25's time left and clock (and
// its help hint where row 24 leaves room); with the legend up, the legend's function-key row.
TEST_F(SysopKeysTest, TwentyFourLinesFoldTheStatusIntoOneRow) {
  os.visit.caller.UserName = "Morgan Reyes";
  os.visit.caller.MinutesUsed = 0;
  Answer({Key(0x48)});  // 65 minutes left, shown only on row 25
  const std::string row24 = Row(os, 24), row25 = Row(os, 25), folded = Folded(os);
  EXPECT_EQ(folded.substr(0, 59), row24.substr(0, 59));  // node, caller, program
  EXPECT_EQ(folded.substr(59, 9), "HOME=Help");
  EXPECT_EQ(folded.substr(69, 4), "  65");
  EXPECT_EQ(folded.substr(74, 5), row25.substr(74, 5));  // the clock, not the time of call
  EXPECT_EQ(platform::FoldedStatusRow(os.console.Screen())[0], os.console.Screen().CellAt(24, 1));  // colours kept

  // A name long enough to reach the door's name is cut a blank before it, so the hint keeps its
  // columns.
  os.visit.caller.UserName = std::string(60, 'N');
  UpdateStatusLine(os.visit);
  EXPECT_EQ(Folded(os).substr(59, 9), "HOME=Help");
  EXPECT_EQ(Folded(os).substr(69, 4), "  65");

  Answer({Key(0x47)});  // Home: the legend
  EXPECT_EQ(Folded(os), Row(os, 25));
  EXPECT_NE(Folded(os).find("F10=Chat"), std::string::npos);
  Answer({Key(0x47)});
  EXPECT_EQ(Folded(os).substr(69, 4), "  65");
}
