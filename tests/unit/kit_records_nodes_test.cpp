// The kit's records (fields of any text in data lines) and lines from other nodes at a question:
// shown before the prompt or at a prompt nobody types at, held while the caller types.
#include <gtest/gtest.h>

#include "framework/api/node_board.h"
#include "tessera/input.h"
#include "tessera/keys.h"
#include "tessera/nodes.h"
#include "tessera/records.h"
#include "unit/test_platform.h"

namespace {

struct NodeLinesTest : KitTest {
  void SetUp() override {
    KitTest::SetUp();
    ConnectNodeBoard(os.whole);
  }
  // A line from another node, as the node's socket would hand it in.
  void Arrives(int node, const std::string& caller, const std::string& text) {
    os.whole.nodes.waiting.push_back({node, caller, text});
    os.visit.nodes.Waiting = os.whole.nodes.waiting.size();
  }
};

TEST(Records, HostileFieldsComeBackAsTheyWere) {
  const std::vector<tessera::Record> records = {
      {"Pat Doe", "2"},
      {"a|b", "back\\slash", "line\nbreak", "cr\rlf\r\n", std::string("nul\0in", 6)},
      {"", "", ""},
      {"\\", "|", "\\|", "\\n", "ends with \\"},
      {"Café ☺"},
  };
  for (const auto& record : records) {
    const std::string line = tessera::JoinRecord(record);
    EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << line;
    EXPECT_EQ(tessera::SplitRecord(line), record) << line;
  }
  // Plain lines, as doors wrote them by hand, read as records; a stray "\" stands for itself.
  EXPECT_EQ(tessera::JoinRecord({"Pat Doe", "2"}), "Pat Doe|2");
  EXPECT_EQ(tessera::SplitRecord("C:\\DOORS|x\\"), (tessera::Record{"C:\\DOORS", "x\\"}));
  EXPECT_EQ(tessera::SplitRecord(""), (tessera::Record{""}));
}

TEST_F(NodeLinesTest, RecordsAreUpdatedUnderTheDataFilesLockAndReadBack) {
  TempDir dir;
  os.visit.setup.ConfigPath = dir.File("door.cfg");
  tessera::UpdateRecords(door, "NOTES.DAT", [](std::vector<tessera::Record>& records) {
    records.push_back({"Pat", "two\nlines | and a bar"});
  });
  tessera::UpdateRecords(door, "NOTES.DAT", [](std::vector<tessera::Record>& records) {
    ASSERT_EQ(records.size(), 1u);
    records.push_back({"Kim", "\\"});
  });
  EXPECT_EQ(dir.Read("NOTES.DAT"), "Pat|two\\nlines \\| and a bar\nKim|\\\\\n");
  EXPECT_EQ(tessera::ReadRecords(door, "NOTES.DAT"),
            (std::vector<tessera::Record>{{"Pat", "two\nlines | and a bar"}, {"Kim", "\\"}}));
}

TEST_F(NodeLinesTest, ALineFromAnotherNodeShowsBeforeTheNextPromptAndHoldsWhileTheCallerTypes) {
  Arrives(2, "Pat Doe", "hello");
  os.kit.Receive("ab\r");
  tessera::Ask(door, {.prompt = "> ", .max_length = 10, .return_when_full = false});
  const std::string sent = os.kit.TakeSent();
  ASSERT_NE(sent.find("Pat Doe (node 2): hello"), std::string::npos) << sent;
  EXPECT_LT(sent.find("hello"), sent.find("> "));

  // Arriving once the caller has typed: held until the answer is in, shown at the next question.
  os.kit.Receive("x");
  os.kit.ReceiveAt(os.clock.Seconds() + 2, "\r");
  bool sent_later = false;
  os.kit.on_wait = [&] {
    if (sent_later || os.kit.sent.find('x') == std::string::npos) return false;
    Arrives(3, "Kim", "later");
    return sent_later = true;
  };
  EXPECT_EQ(tessera::Ask(door, {.prompt = "> ", .max_length = 10, .return_when_full = false}).text, "x");
  EXPECT_EQ(os.kit.TakeSent().find("later"), std::string::npos);
  EXPECT_EQ(os.whole.nodes.waiting.size(), 1u);
  os.kit.on_wait = nullptr;
  os.kit.Receive("y");
  tessera::HotKey(door, "Y", {.prompt = "Sure? "});
  EXPECT_NE(os.kit.TakeSent().find("Kim (node 3): later"), std::string::npos);
}

TEST_F(NodeLinesTest, ALineReachesAWaitingPromptWhichIsDrawnAgainAndADoorsHookTakesItInstead) {
  std::vector<std::string> heard;
  tessera::OnNodeLine(door, [&](tessera::Door&, const tessera::NodeLine& line) { heard.push_back(line.caller + ":" + line.text); });
  os.kit.ReceiveAt(os.clock.Seconds() + 3, "ok\r");
  os.kit.on_wait = [&] {
    if (!heard.empty() || !os.whole.nodes.waiting.empty()) return false;
    Arrives(2, "Pat Doe", "are you there");
    return true;
  };
  EXPECT_EQ(tessera::Ask(door, {.prompt = "Say: ", .max_length = 10, .return_when_full = false}).text, "ok");
  EXPECT_EQ(heard, std::vector<std::string>{"Pat Doe:are you there"});
  const std::string sent = os.kit.TakeSent();
  // The prompt's line cleared, then the prompt again for the answer.
  const auto cleared = sent.find("\x1b[0K");
  ASSERT_NE(cleared, std::string::npos) << sent;
  EXPECT_NE(sent.find("Say: ", cleared), std::string::npos) << sent;
}

TEST_F(NodeLinesTest, APlainCallerGetsTheLineBelowThePromptAndThePromptAgain) {
  os.visit.caller.AnsiMode = false;
  os.kit.ReceiveAt(os.clock.Seconds() + 3, "ok\r");
  os.kit.on_wait = [&] {
    if (os.kit.sent.find("hello") != std::string::npos || !os.whole.nodes.waiting.empty()) return false;
    Arrives(2, "Pat Doe", "hello\x1b[2J");
    return true;
  };
  EXPECT_EQ(tessera::Ask(door, {.prompt = "Say: ", .max_length = 10, .return_when_full = false}).text, "ok");
  const std::string sent = os.kit.TakeSent();
  // No escape reaches the caller from another node's text.
  EXPECT_NE(sent.find("Say: \r\nPat Doe (node 2): hello [2J\r\nSay: ok"), std::string::npos) << sent;
}

// On a UTF-8 terminal U+009B is CSI: another node's C1 controls are blanked like its C0 ones,
// its letters kept.
TEST_F(NodeLinesTest, AnotherNodesC1ControlsNeverReachAUtf8Caller) {
  os.visit.caller.AnsiMode = false;
  os.visit.console.Utf8Caller = true;
  os.kit.ReceiveAt(os.clock.Seconds() + 3, "ok\r");
  os.kit.on_wait = [&] {
    if (os.kit.sent.find("caf") != std::string::npos || !os.whole.nodes.waiting.empty()) return false;
    Arrives(2, "Pat Doe", "caf\xc3\xa9\xc2\x9b" "2J");
    return true;
  };
  EXPECT_EQ(tessera::Ask(door, {.prompt = "Say: ", .max_length = 10, .return_when_full = false}).text, "ok");
  const std::string sent = os.kit.TakeSent();
  EXPECT_NE(sent.find("Pat Doe (node 2): caf\xc3\xa9 2J\r\n"), std::string::npos) << ::testing::PrintToString(sent);
}

TEST_F(NodeLinesTest, ALongLineIsCutBetweenCharactersAtTheLimit) {
  std::string request;
  os.visit.os.ask_nodes = [&](int, const std::string& asked) {
    request = asked;
    return std::vector<std::string>{"ok"};
  };
  for (const auto& [text, kept] : std::vector<std::pair<std::string, std::string>>{
           {std::string(999, 'a') + "\xc3\xa9" "b", std::string(999, 'a')},  // the 1000th byte starts a letter
           {std::string(998, 'a') + "\xc3\xa9" "b", std::string(998, 'a') + "\xc3\xa9"},
           {std::string(1000, 'a') + "b", std::string(1000, 'a')}}) {
    EXPECT_EQ(tessera::SendLine(door, 2, text), 1);
    EXPECT_EQ(tessera::SplitRecord(std::string_view(request).substr(5)).at(2), kept) << text.size();
  }
}

}  // namespace
