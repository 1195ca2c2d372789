// The input loop with a fake clock: answers, limits, backspace, wrap and the one-shot newline.
#include <gtest/gtest.h>

#include "framework/console/prompted_input.h"
#include "unit/prompts.h"
#include "framework/output/status_line.h"
#include "framework/core/door_exit.h"
#include "framework/core/session_record.h"
#include "framework/core/time_of_day.h"
#include "framework/core/visit_clock.h"
#include "unit/test_platform.h"

// The tests reach the framework's internals.
using namespace tessera;
using namespace tessera::detail;

namespace {

struct InputTest : ::testing::Test {
  TestPlatform os;
  void SetUp() override {
    os.visit.caller.LocalDisplay = true;
    os.visit.caller.BaudText = "LOCAL";  // no idle port refresh in these tests
    AnsiCallerOnLine(os);
  }
  PromptAnswer Question() { return PromptedInput(os.visit, kComplaint); }
};

TEST_F(InputTest, ComplaintQuestionReturnsOnOneLetterWithABreak) {
  os.kit.Receive("b");
  const PromptAnswer answer = Question();
  EXPECT_EQ(answer.ending, InputEnding::Full);
  EXPECT_EQ(answer.text, "b");
  std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("\x1b[3;23f\x1b[1;35;40mWhat is your complaint?"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[3;46f\x1b[1;35;40mb\x1b[0;37;40m\r\n"), std::string::npos);
}

TEST_F(InputTest, TimeLimitGivesMinusOneWithoutABreakAndTypingDoesNotExtendIt) {
  os.keyboard.PressAt(os.clock.Seconds() + 100, std::string("\0H", 2));  // the sysop's Up arrow
  const PromptAnswer answer = Question();
  EXPECT_EQ(answer.ending, InputEnding::TimedOut);
  EXPECT_EQ(answer.text, "-1");
  std::string sent = os.kit.TakeSent();
  EXPECT_EQ(sent.find("\r\n"), std::string::npos);
  EXPECT_LE(os.clock.slept_ms, 242 * 1000);
  EXPECT_GE(os.clock.slept_ms, 240 * 1000);
}

TEST_F(InputTest, TheAnswerLimitIsPassedOnlyAfterItsLastSecond) {
  Question();
  EXPECT_EQ(os.visit.console.InputLine, "-1");
  EXPECT_GT(os.clock.slept_ms, 240 * 1000);
}

// The answer limit runs on the steady clock: a step of the time of day while the caller thinks
// neither ends the question early nor holds it longer.
TEST_F(InputTest, TheAnswerLimitIgnoresAClockStep) {
  struct Case {
    const char* name;
    int from[3], to[3];
  } cases[] = {
      {"summer time ends", {2, 59, 0}, {2, 0, 0}},
      {"summer time begins", {1, 59, 0}, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.clock.Set(c.from[0], c.from[1], c.from[2]);
    os.visit.clock.DoorStartSteady = SteadySeconds(os.clock);  // nor an hour taken from or added to the time left
    os.clock.StepAfter(10'000, c.to[0], c.to[1], c.to[2]);
    const std::int64_t slept = os.clock.slept_ms;
    Question();
    EXPECT_EQ(os.visit.console.InputLine, "-1");
    EXPECT_GT(os.clock.slept_ms - slept, 240 * 1000);
    EXPECT_LE(os.clock.slept_ms - slept, 242 * 1000);
    EXPECT_EQ(MinutesRemainingNow(os.visit), 60 - 4);
  }
}

TEST_F(InputTest, WaitingSleepsInTheKitInsteadOfSpinning) {
  Question();
  // Waits until the next thing due over 240 seconds, not a busy loop.
  EXPECT_LE(os.kit.waits, 260);
  // The upper bound leaves room for about one wait a second; this one shows that the waiting goes
  // through the kit at all.
  EXPECT_GE(os.kit.waits, 1);
}

TEST_F(InputTest, RunWithoutACallerEndsWhenTheSysopsTerminalHangsUp) {
  // With no caller on the line, the lost terminal was the only source of an answer, so the visit
  // ends by exception.
  os.visit.caller.LocalMode = true;
  os.keyboard.gone = true;
  EXPECT_THROW(Question(), DoorExit);
  EXPECT_LT(os.clock.slept_ms, 5 * 1000);  // not held for the answer limit
}

TEST_F(InputTest, CallersVisitOutlivesTheSysopsTerminal) {
  os.keyboard.gone = true;  // a console elsewhere went away: the caller is still there
  os.kit.Receive("b");
  Question();
  EXPECT_EQ(os.visit.console.InputLine, "b");
}

TEST_F(InputTest, EnterFirstGivesAnEmptyAnswer) {
  os.kit.Receive("\r");
  Question();
  EXPECT_EQ(os.visit.console.InputLine, "");
}

TEST_F(InputTest, FullAnswerRingsAndEnterReturnsIt) {
  os.kit.Receive(std::string(81, 'a') + "\r");
  PromptedInput(os.visit, kPressEnter);
  EXPECT_EQ(os.visit.console.InputLine, std::string(80, 'a'));
  EXPECT_NE(os.kit.TakeSent().find("\a"), std::string::npos);
}

TEST_F(InputTest, AcceptedCharactersAndDroppedOnes) {
  os.visit.setup.UseFossil = true;
  // DEL is Backspace, as terminals send it.
  // A letter beyond ASCII is dropped where only ASCII is asked for (the complaint question).
  os.kit.Receive(std::string("*x\x7f\xe9y\r"));
  Prompt plain_letters = kChatLine;
  plain_letters.letters = Letters::Ascii;
  PromptedInput(os.visit, plain_letters);
  EXPECT_EQ(os.visit.console.InputLine, "y");
  // Elsewhere it is the letter the caller's CP437 byte shows, in UTF-8.
  os.kit.Receive(std::string("\xe9y\r"));
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "\u0398y");
  os.visit.setup.UseFossil = false;
  os.kit.Receive("*\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "*");
}

TEST_F(InputTest, LocalKeyWinsWhenBothTypeInOnePass) {
  os.kit.Receive("c\r");
  os.keyboard.Press("s");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "s");
}

TEST_F(InputTest, BackspaceOnAnEmptyAnswerSendsNothing) {
  os.kit.Receive("\b\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, "");
  EXPECT_EQ(os.kit.TakeSent().find("\b"), std::string::npos);
}

TEST_F(InputTest, BackspaceWithoutEchoStillErases) {
  os.kit.Receive("ab\b\r");
  PromptedInput(os.visit, kPressEnter);
  EXPECT_EQ(os.visit.console.InputLine, "a");
  EXPECT_NE(os.kit.TakeSent().find("\b \b"), std::string::npos);
}

TEST_F(InputTest, ChatLineWrapsAtTheEdgeAndReturnsTheTextAsTyped) {
  std::string typed = std::string(70, 'w') + " hello world again";
  os.kit.Receive(typed + "\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, typed);
  EXPECT_EQ(os.visit.console.CursorRow, 3);  // one wrap, then the break after Enter
}

TEST_F(InputTest, BackspaceThroughAWrapComesBackToTheRowAbove) {
  std::string typed = std::string(75, 'w') + " abcdef";
  os.kit.Receive(typed);
  os.kit.Receive(std::string(7, '\b'));
  os.kit.Receive("\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, std::string(75, 'w'));
}

TEST_F(InputTest, LongWordIsNotWrapped) {
  os.kit.Receive(std::string(90, 'z') + "\r");
  PromptedInput(os.visit, kChatLine);
  EXPECT_EQ(os.visit.console.InputLine, std::string(90, 'z'));
  EXPECT_EQ(os.visit.console.CursorRow, 2);
}

TEST_F(InputTest, SkipInputNewlineIsOneShot) {
  os.visit.console.SkipInputNewline = true;
  os.kit.Receive("\r");
  PromptedInput(os.visit, kPressEnter);
  EXPECT_EQ(os.kit.TakeSent().find("\r\n"), std::string::npos);
  EXPECT_FALSE(os.visit.console.SkipInputNewline);
  os.visit.console.SkipInputNewline = true;
  PromptedInput(os.visit, {.foreground = 11, .return_when_full = true, .timeout_seconds = 5, .echo = false,
                           .echo_foreground = 0});
  EXPECT_EQ(os.visit.console.InputLine, "-1");
  EXPECT_TRUE(os.visit.console.SkipInputNewline);
}

TEST_F(InputTest, MakeKeyCode) {
  EXPECT_EQ(MakeKeyCode(""), 0);
  EXPECT_EQ(MakeKeyCode("A"), 65);
  // A zero byte marks an extended key: the second byte, 0x48 for H, moves to the high half and
  // gives 0x4800.
  EXPECT_EQ(MakeKeyCode(std::string("\0H", 2)), 0x4800);
}

TEST_F(InputTest, ANoisyCallerStillTimesOutOnTheAnswerLimit) {
  // A control byte arrives every ten seconds up to second 291, past the limit. None may count as
  // the one-letter answer.
  for (int s = 1; s < 300; s += 10) os.kit.ReceiveAt(os.clock.Seconds() + s, "\x01");
  Question();
  EXPECT_EQ(os.visit.console.InputLine, "-1");
}

}  // namespace
