#include "platform/console/local_console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "platform/linux/descriptor.h"

#include <fcntl.h>

// The tests reach the framework's internals.
using namespace tessera;

using platform::LocalConsole;
using platform::TextScreen;

namespace {

// A sysop looking: keeps what was drawn last.
struct SeenDisplay final : platform::Display {
  TextScreen drawn;
  int draws = 0;
  void Draw(const TextScreen& screen) override {
    drawn = screen;
    ++draws;
  }
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  bool Attached() override { return true; }
};

// One piece of output, as the framework gives it to the console.
using Step = std::function<void(LocalConsole&)>;

std::string Title() {
  std::ifstream in(SCREENS_DIR "/HRRMPH.ANS", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Step Device(std::string bytes) {
  return [bytes](LocalConsole& c) { c.WriteDevice(bytes); };
}

// Bytes written in pieces of `size`, as a screen file goes out.
std::vector<Step> InPieces(const std::string& bytes, std::size_t size) {
  std::vector<Step> steps;
  for (std::size_t at = 0; at < bytes.size(); at += size) steps.push_back(Device(bytes.substr(at, size)));
  return steps;
}

// The operations a visit uses, with bytes the interpreter must take apart: sequences cut short,
// saved cursors, clears of part of the screen and of all of it.
std::vector<Step> Soup(unsigned seed, int count) {
  std::mt19937 random(seed);
  const std::vector<std::string> pieces = {
      "\x1b[2J", "\x1b[0;1;31m", "\x1b[44m", "\x1b[s", "\x1b[u", "\x1b[5;10H", "\x1b[K", "\x1b[1J", "\x1b[0J",
      "\x1b[", "2J", "\x1b[?25l", "\x1b\x1b[7m", "\r\n", "\b", "\t", "\a", "x", "hello world ", "\xdb\xdb\xb0",
      "\x1b[3;", "\x1b[30C", "\x1b[2A", std::string(90, '#')};
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    switch (random() % 12) {
      case 0: steps.push_back([](LocalConsole& c) { c.ClearWindow(); }); break;
      case 1: {
        const bool whole = random() % 2 == 0;
        steps.push_back([whole](LocalConsole& c) { c.SetWindow(1, whole ? 25 : 23); });
        break;
      }
      case 2: {
        const int fg = static_cast<int>(random() % 32), bg = static_cast<int>(random() % 8);
        steps.push_back([fg, bg](LocalConsole& c) { c.SetColour(fg, bg); });
        break;
      }
      case 3: {
        const int row = static_cast<int>(random() % 27), col = static_cast<int>(random() % 82);
        steps.push_back([row, col](LocalConsole& c) { c.Locate(row, col); });
        break;
      }
      case 4: steps.push_back([](LocalConsole& c) { c.Print("typed\r\n"); }); break;
      case 5: steps.push_back([](LocalConsole& c) { c.NewLine(); }); break;
      case 6: {
        const int col = static_cast<int>(random() % 80) + 1;
        if (random() % 2 == 0) {
          steps.push_back([col](LocalConsole& c) { c.WriteCell(24, col, 'S', 0x1F); });
        } else {
          // A run that may go past column 80, where the cells end.
          const int row = 24 + static_cast<int>(random() % 2);
          steps.push_back([row, col](LocalConsole& c) { c.WriteCells(row, col, "status ROW", 0x70); });
        }
        break;
      }
      case 7: {
        const bool shown = random() % 2 == 0;
        steps.push_back([shown](LocalConsole& c) {
          c.ShowCursor(!shown);
          c.SetLegendShown(shown);
        });
        break;
      }
      default: {
        std::string bytes;
        for (int n = static_cast<int>(random() % 6); n >= 0; --n) bytes += pieces[random() % pieces.size()];
        steps.push_back(Device(bytes));
      }
    }
  }
  return steps;
}

// A screen file shown in pieces of `size`, as ShowScreenFile shows one: each console reads it from
// a descriptor of its own, to a file already removed, so only the console's own copy of the
// descriptor can read it again.
struct ScreenFileOnDisk {
  std::string path;
  explicit ScreenFileOnDisk(const std::string& bytes) {
    static int made = 0;
    path = ::testing::TempDir() + "/console-file-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~ScreenFileOnDisk() { ::unlink(path.c_str()); }
};

std::vector<Step> FileInPieces(const std::string& bytes, std::size_t size) {
  auto file = std::make_shared<ScreenFileOnDisk>(bytes);
  auto opened = std::make_shared<std::map<LocalConsole*, platform::Descriptor>>();
  std::vector<Step> steps;
  steps.push_back([file, opened](LocalConsole& c) {
    (*opened)[&c] = platform::Descriptor(::open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE((*opened)[&c].valid());
    c.BeginDeviceFile((*opened)[&c]);
  });
  for (std::size_t at = 0; at < bytes.size(); at += size)
    steps.push_back([piece = bytes.substr(at, size)](LocalConsole& c) { c.WriteDeviceFile(piece); });
  steps.push_back([opened](LocalConsole& c) {
    c.EndDeviceFile();
    opened->erase(&c);  // the file is read again through the console's own descriptor
  });
  return steps;
}

void ExpectSameScreen(const TextScreen& got, const TextScreen& want, const std::string& where) {
  EXPECT_EQ(got.DumpText(), want.DumpText()) << where;
  EXPECT_EQ(got.DumpAttributes(), want.DumpAttributes()) << where;
  EXPECT_EQ(got.Cells(), want.Cells()) << where;
  EXPECT_EQ(got.Row(), want.Row()) << where;
  EXPECT_EQ(got.Col(), want.Col()) << where;
  EXPECT_EQ(got.Attribute(), want.Attribute()) << where;
  EXPECT_EQ(got.CursorVisible(), want.CursorVisible()) << where;
  EXPECT_EQ(got.WindowTop(), want.WindowTop()) << where;
  EXPECT_EQ(got.WindowBottom(), want.WindowBottom()) << where;
  EXPECT_EQ(got.LegendShown(), want.LegendShown()) << where;
}

// The same output to a console watched all along and to one nobody watches until the end, and
// on past that: what the late watcher is shown is what the first one sees, at every point it
// attaches, and the output after it attaches lands on the same cells.
void ExpectAttachShowsTheSame(const std::vector<Step>& steps, const std::string& name, bool at_every_step) {
  std::vector<std::size_t> attach_points = {steps.size() / 3, steps.size() / 2, steps.size()};
  if (at_every_step)
    for (std::size_t i = 0; i < steps.size(); ++i) attach_points.push_back(i);
  for (std::size_t attach_at : attach_points) {
    SeenDisplay watched_all_along;
    LocalConsole always(watched_all_along, [] { return std::int64_t{0}; });
    platform::HeadlessDisplay nobody;
    SeenDisplay late_watcher;
    LocalConsole late(nobody, [] { return std::int64_t{0}; });
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i == attach_at) {
        late.SetDisplay(late_watcher);
        late.Redraw();
        always.Redraw();
        ExpectSameScreen(late_watcher.drawn, watched_all_along.drawn, name + " attached at " + std::to_string(i));
      }
      steps[i](always);
      steps[i](late);
    }
    // Anything that reads the cells sees them as they are, attached or not.
    ExpectSameScreen(late.Screen(), always.Screen(), name + " at the end, attached at " + std::to_string(attach_at));
  }
}

}  // namespace

TEST(LocalConsole, ALateWatcherSeesWhatAWatcherAllAlongSees) {
  const std::string title = Title();
  ASSERT_GT(title.size(), 1000u);
  std::string big;
  while (big.size() < 3 * LocalConsole::kBacklogBytes) big += title;
  // Art without a clear of the whole screen: what is kept overflows, and is carried out after all.
  std::string no_clear;
  while (no_clear.size() < 3 * LocalConsole::kBacklogBytes) no_clear += "\x1b[1;3" + std::to_string(no_clear.size() % 8) + "mline of art\r\n";

  std::vector<Step> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(Device("line " + std::to_string(i) + "\r\n"));

  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool at_every_step = false;
  } cases[] = {
      {"the title screen past the bound, in runs", InPieces(big, 8192)},
      {"the title screen a byte at a time", InPieces(title + title, 1)},
      {"art that never clears, past the bound", InPieces(no_clear, 256)},
      {"numbered lines, one write each", lines, true},
      {"mixed output, seed 1", Soup(1, 400)},
      {"mixed output, seed 2", Soup(2, 3000)},
      {"mixed output, seed 3", Soup(3, 3000)},
      {"a screen file past the bound, then mixed output", FileInPieces(big, 8192), true},
      {"art that never clears from a file, then mixed output", FileInPieces(no_clear, 4096), true},
  };
  // After a file nobody followed, everything up to the next rebuild is kept as it comes: the
  // colours, the cursor and the saved cursor the file left are the screen's after it.
  for (Case& c : cases)
    if (c.name.find("file") != std::string::npos)
      for (const Step& step : Soup(4, 60)) c.steps.push_back(step);
  for (Case& c : cases) {
    // The whole screen's window, as a screen file is shown in.
    c.steps.insert(c.steps.begin(), [](LocalConsole& console) { console.SetWindow(1, 25); });
    ExpectAttachShowsTheSame(c.steps, c.name, c.at_every_step);
  }
}

// Art that scrolls the whole screen, or clears it, keeps no more than the last screenful or two
// of output: nothing is carried out while nobody looks.
TEST(LocalConsole, WhatIsKeptStaysSmallWhileTheWholeScreenScrollsOrClears) {
  const std::string title = Title();
  for (const std::string& art : {title, "\x1b[2J" + title.substr(0, 1500)}) {
    platform::HeadlessDisplay nobody;
    LocalConsole console(nobody);
    console.SetWindow(1, 25);
    for (int i = 0; i < 300; ++i) {
      console.WriteDevice(art);
      ASSERT_LE(console.KeptBytes(), 5 * title.size()) << "after copy " << i;
    }
  }
  // A screen file is kept as where its bytes are in the file, however large.
  {
    platform::HeadlessDisplay nobody;
    LocalConsole console(nobody);
    console.SetWindow(1, 25);
    std::string art;
    while (art.size() < 20 * LocalConsole::kBacklogBytes) art += title;
    for (const Step& step : FileInPieces(art, LocalConsole::kBacklogBytes)) step(console);
    EXPECT_EQ(console.KeptBytes(), 0u);
    EXPECT_LE(console.KeptOperations(), 2u);
  }
  // Inside the door's text window the status rows never scroll: past the bound, the kept output
  // is carried out after all.
  platform::HeadlessDisplay nobody;
  LocalConsole console(nobody);
  console.SetWindow(1, 23);
  for (int i = 0; i < 100; ++i) console.WriteDevice(title);
  EXPECT_LE(console.KeptBytes(), LocalConsole::kBacklogBytes);
}

// Art taken a run and a sequence at a time, whole or cut at any byte, rebuilds the very screen a
// console drawing it a byte at a time shows. Then a clear of the whole screen and output that
// leans on what the follower kept meanwhile (the saved cursor, the colours, a sequence begun), so
// a follower that lost any of it while nobody looked shows on the screen rebuilt after it.
TEST(LocalConsole, ArtWholeOrCutAtAnyByteRebuildsTheScreenDrawnAllAlong) {
  const std::string tail = "\x1b[2J\x1b[u*\x1b[1mB\x1b[10;70Hwrapped past the edge";
  struct Case {
    std::string name;
    std::string art;
  } cases[] = {
      {"the title screen", Title().substr(0, Title().find('\x1a'))},
      {"moves, saves and erases",
       "\x1b[0;1;33;44mtop\x1b[5;10Hmid\x1b[s\x1b[3A\x1b[12C\x1b[2BX\x1b[K\x1b[1K\x1b[2K\x1b[0J\x1b[1J"
       "\x1b[;7f\x1b[H\x1b[25;80H#\x1b[99999;123456H\x1b[2D$\x1b[u\x1b[0m\x1b[m\x1b[;;;;1;;31;;m\t\b\a\r\n"},
      {"sequences the run does not take",
       "\x1b[?25l1\x1b[=3h2\x1b[5;3x3\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31m4\x1b[1 q5\x1b[3:4m6\x1b[12\xB0"
       "7\x1b[2;\x1b[1;32m8\x1bQ9\x1b\x1b[7mA\x1b[1\r;5HB\x1b[2\x7f;3HC\x1b[6n\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5"},
      {"a clear of the whole screen inside", "\x1b[44mbefore\x1b[s\x1b[2Jafter\x1b[3;3Hdown\x1b[2J\x1b[1;31mlast\x1b[s"},
  };
  const auto console = [](platform::Display& display) {
    auto c = std::make_unique<LocalConsole>(display, [] { return std::int64_t{0}; });
    c->SetWindow(1, 25);
    return c;
  };
  for (const Case& c : cases) {
    // Drawn a byte at a time, before the tail and after it.
    SeenDisplay looking;
    auto drawn = console(looking);
    for (char byte : c.art) drawn->WriteDevice(std::string(1, byte));
    const TextScreen art_drawn = drawn->Screen();
    for (char byte : tail) drawn->WriteDevice(std::string(1, byte));
    const TextScreen tail_drawn = drawn->Screen();

    SeenDisplay looking_whole;
    auto whole = console(looking_whole);
    whole->WriteDevice(c.art);
    ExpectSameScreen(whole->Screen(), art_drawn, c.name + " drawn whole");
    for (std::size_t cut = 0; cut <= c.art.size(); ++cut) {
      const std::string where = c.name + " cut at " + std::to_string(cut);
      platform::HeadlessDisplay nobody;
      auto skimmed = console(nobody);
      skimmed->WriteDevice(c.art.substr(0, cut));
      skimmed->WriteDevice(c.art.substr(cut));
      ExpectSameScreen(skimmed->Screen(), art_drawn, where);
      auto followed = console(nobody);
      followed->WriteDevice(c.art.substr(0, cut));
      followed->WriteDevice(c.art.substr(cut));
      followed->WriteDevice(tail);
      ExpectSameScreen(followed->Screen(), tail_drawn, where + ", then the tail");
      if (HasFailure()) return;
    }
  }
}

// The guard's last screen as the framework draws it: the screen cleared, the status rows in runs
// of cells, the message. A late watcher of a console that kept the runs as one operation each sees
// what a watcher sees of a console that drew the rows cell by cell all along, at every point.
TEST(LocalConsole, StatusRowsInRunsRebuildAsDrawnCellByCell) {
  struct Run {
    int row, col;
    std::string glyphs;
    std::uint8_t attribute;
  };
  const std::vector<Run> rows = {
      {24, 1, std::string(80, ' '), 0x70}, {25, 1, std::string(80, ' '), 0x70}, {24, 1, "4 ", 0x4E},
      {24, 3, "(38400) Kim", 0x70},        {24, 34, "Harrumphv1.0", 0x70},       {24, 71, "  0", 0x70},
      {24, 75, "14:03", 0x70},             {25, 1, "G", 0x70},                   {25, 3, "(071596)  ", 0x70},
      {25, 78, "HOME=Help", 0x70},         {25, 80, "Z", 0xF0},
  };
  // Each step as the cells one by one, and as the run.
  std::vector<std::pair<Step, Step>> steps;
  const auto both = [&](Step step) { steps.emplace_back(step, step); };
  for (const Step& art : InPieces(Title(), 4096)) both(art);
  both([](LocalConsole& c) { c.SetWindow(1, 23); });
  both([](LocalConsole& c) { c.Locate(1, 1); });
  both(Device("\x1b[0;1;37;40m\x1b[2J\r\n"));
  both([](LocalConsole& c) {
    c.ShowCursor(false);
    c.SetWindow(1, 25);
    c.SetLegendShown(false);
  });
  for (const Run& run : rows)
    steps.emplace_back(
        [run](LocalConsole& c) {
          for (std::size_t i = 0; i < run.glyphs.size() && run.col + static_cast<int>(i) <= 80; ++i)
            c.WriteCell(run.row, run.col + static_cast<int>(i), static_cast<std::uint8_t>(run.glyphs[i]), run.attribute);
        },
        [run](LocalConsole& c) { c.WriteCells(run.row, run.col, run.glyphs, run.attribute); });
  both([](LocalConsole& c) {
    c.SetWindow(1, 23);
    c.SetColour(15, 0);
    c.Locate(1, 1);
    c.ShowCursor(true);
    c.Locate(10, 20);
    c.SetColour(12, 0);
    c.Print("Carrier lost ...");
    c.SetColour(11, 0);
    c.Print(" Loading Harbor Lights BBS");
    c.NewLine();
  });
  for (std::size_t attach_at = 0; attach_at <= steps.size(); ++attach_at) {
    SeenDisplay watched_all_along;
    LocalConsole always(watched_all_along, [] { return std::int64_t{0}; });
    platform::HeadlessDisplay nobody;
    SeenDisplay late_watcher;
    LocalConsole late(nobody, [] { return std::int64_t{0}; });
    for (std::size_t i = 0; i <= steps.size(); ++i) {
      if (i == attach_at) {
        late.SetDisplay(late_watcher);
        late.Redraw();
        always.Redraw();
        ExpectSameScreen(late_watcher.drawn, watched_all_along.drawn, "attached at " + std::to_string(i));
      }
      if (i == steps.size()) break;
      steps[i].first(always);
      steps[i].second(late);
    }
    ExpectSameScreen(late.Screen(), always.Screen(), "at the end, attached at " + std::to_string(attach_at));
    if (HasFailure()) return;
  }
  // Nobody looking: the rows are kept as a step a run, not a step a cell.
  platform::HeadlessDisplay nobody;
  LocalConsole headless(nobody);
  for (const auto& step : steps) step.second(headless);
  EXPECT_LT(headless.KeptOperations(), 2 * rows.size() + 20);
}
