// The state of one visit, split by who owns it: what the drop file carries from its reader to its
// writer, the visit's clock and limits, the caller's terminal as the output and input work it, and
// how the door was started. RunDoor makes one and passes it down; nothing holds it globally.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/linux/files.h"
#include "platform/machine/platform.h"
#include "platform/terminal/text_screen.h"

namespace tessera::detail {

// What the drop file carries from its reader to its writer, under the names the formats use, so
// every line is written back as it was read or as the visit changed it.
struct DropRecord {
  // The host and its sysop
  std::int16_t DropFileKind = 0;
  std::string BbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopFullName;

  // Connection
  std::int16_t ComPort = 0;
  std::string ComPortText;
  std::string BaudText;
  std::string DteRateText;
  bool LocalMode = false;
  bool ErrorCorrecting = false;
  std::int16_t NodeNumber = 0;
  std::int16_t DataBits = 0;
  // A connection the host left open for the door (DOOR32.SYS), none for a port or standard
  // input and output; and whether the caller's connection speaks telnet.
  std::optional<std::int32_t> LineDescriptor;
  bool TelnetLine = false;
  // Known before the drop file is read: /FD or /TELNET put the caller on standard input and
  // output, so the port line is never used and any COMn names the caller's line.
  bool StandardIoLine = false;

  // Caller
  std::string UserName;
  std::string UserFirstName;
  std::string UserLastName;
  std::string AliasName;
  std::string CallingFrom;
  std::string HomePhone;
  std::string DataPhone;
  std::string Password;  // carried only to be written back: never shown or logged
  std::string BirthDate;
  std::int32_t SecurityLevel = 0;
  std::int16_t UserRecordNumber = 0;
  std::int16_t TimesOn = 0;
  std::string LastDateCalled;
  std::string LastCallTime;
  std::string ExpirationDate;
  std::string UserComment;
  std::string ExpertModeText;
  std::string DefaultProtocol;
  std::int16_t PageLength = 0;
  std::int16_t DefaultColor = 0;
  std::string AnsiNgText;
  std::string GraphicsModeText;
  bool GraphicsCapable = false;
  bool AnsiMode = false;

  // Time. MinutesLeft is what the drop file gave when the door started and never changes; what is
  // left now is worked out from it whenever it is asked for (the visit clock's MinutesRemainingNow
  // and MinutesUsedNow). MinutesRemaining and MinutesUsed are those figures as the write-back
  // carries them, taken from the clock as the visit ends.
  std::int16_t MinutesLeft = 0;
  std::string SecondsLeftText;
  std::string CallTime;
  std::int16_t CallTimeMinutes = 0;
  std::string EventTime;
  std::int16_t SysopTimeAdjust = 0;
  std::int16_t MinutesRemaining = 0;
  std::int16_t MinutesUsed = 0;
  std::int16_t TimeCredits = 0;

  // Sysop toggles and flags
  bool LocalDisplay = false;
  bool PrinterOn = false;
  bool PageBell = false;
  bool CallerAlarm = false;
  std::string SysopNextFlag;

  // Host statistics and settings carried from reader to writer
  std::int32_t TotalUploads = 0;
  std::int32_t TotalDownloads = 0;
  std::int32_t TotalKUploaded = 0;
  std::int32_t TotalKDownloaded = 0;
  std::int32_t DailyDownloadK = 0;
  std::int32_t DailyDownloadLimitK = 0;
  std::int32_t MaxDailyFiles = 0;
  std::int32_t FilesDownloadedToday = 0;
  std::int32_t MessagesLeft = 0;
  std::int16_t DoorsOpened = 0;
  std::string ConferencesRegistered;
  std::string ConferenceExitedFrom;
  std::string LastNewFilesScan;
  std::string MainDirPath;
  std::string GenDirPath;
  std::string DropSysopName;

  // Format-private values: lines read as text or numbers and written back as read, by line
  // number of the format that was read (only one format is read per run).
  std::map<int, std::string> KeptText;
  std::map<int, std::int32_t> KeptNumber;
  std::string RawBaudText;        // DOOR.SYS line 2 as read
  std::string RecordLockingText;  // DOOR.SYS line 40
  // Common to every text drop file: how its lines ended, and the lines past the last one the
  // format reads, written back unchanged after it.
  platform::LineEnds DropLineEnds = platform::LineEnds::CrLf;
  std::vector<std::string> DropExtraLines;

  // PCBoard family
  std::string PcbSysImage;       // 128 bytes as read
  std::string PcbSysTail;        // bytes after the first record, kept
  std::string UsersRecordImage;  // 400 bytes as read
  std::string UsersFilePath;
  std::int32_t DownloadLimitBytes = 0;
  std::int16_t UsersSysVersion = 0;
  std::string UsersSysImage;  // 258 or 285 bytes as read
  std::string UsersSysTail;   // bytes after the record, kept
  std::int16_t ElapsedTodayMinutes = 0;

  // Not the drop file's: the visit's services, lent to its reader and writer. The wall clock gives
  // the date and time of day they fill in, the caller's line whether the caller has hung up, the
  // system log what a dry run would have done.
  platform::Platform os;
};

// How the door was started: who it is, the files it was pointed at, and the line it was told to use.
struct VisitSetup {
  std::string ProgramName;
  std::string ProgramVersion;
  // The middle of the sysop's status row 24, when the door chose its own (CP437); empty: the
  // program's name followed by its version.
  std::string StatusTitle;
  // The configuration file named first on the command line (or the drop file itself).
  std::string ConfigPath;
  // The drop file read at start-up and written back at the end.
  std::string DropFilePath;
  bool UseFossil = false;
  std::int16_t ComIrq = 0;
  std::int16_t FossilInitResult = 0;
  // The word LOCAL was on the command line: the sysop alone, no drop file to write back.
  bool LocalRun = false;
  // /UTF8 or /CP437 on the command line decided Utf8Caller, and no probe asks the terminal.
  bool EncodingForced = false;
};

// The visit's clock and limits, and how it ends.
struct VisitClock {
  // A silent caller is sent back after this many seconds.
  std::int16_t InactivityTimeout = 0;
  std::int16_t DoorStartMinute = 0;
  // The steady clock at the start of the minute the door started in (0: not known), so the
  // minutes in the door are counted as the clock's minutes are but no clock step moves them.
  std::int32_t DoorStartSteady = 0;
  std::int32_t LastActivityTime = 0;
  // The visit is ending (limit, carrier loss, farewell): output the caller holds back then waits
  // only a short while, and nothing starts a second end.
  bool VisitEnding = false;
  // What the process exits with when the visit ends: 1 once a failure (a line that never opened,
  // a write-back that could not be made) ends it, so the host and the sysop see it.
  int ExitStatus = 0;
};

// The caller's terminal as the output and the input work it.
struct ConsoleState {
  std::string CrLf;
  // True: the caller's terminal decodes UTF-8, and the door's CP437 is converted both ways.
  bool Utf8Caller = false;
  // DetectTerminal has asked the terminal: AnsiMode is its answer from then on, not the host's word.
  bool TerminalDetected = false;
  // The caller's screen as the line, the telnet client or the terminal reported it; 80 x 24 when
  // none did. The text window follows a taller one (TextWindowRows).
  std::int16_t CallerRows = 24;
  std::int16_t CallerCols = 80;
  std::int16_t CursorRow = 0;
  std::int16_t CursorCol = 0;
  std::string InputLine;
  platform::CallerKeyDecoder CallerKeys;  // the caller's bytes that are not a whole key yet
  std::uint16_t KeyCode = 0;
  bool ChatActive = false;
  bool SkipInputNewline = false;
  // A one-key answer that takes the caller's keys which are no character (a light-bar menu's
  // arrows): such a key ends it as typed, NUL and the scan code.
  bool TakeExtendedKeys = false;
  bool HelpLegendShown = false;
  std::vector<std::uint16_t> ScreenSaveBuffer;  // filled when the sysop's shell or chat saves the screen
  // The caller held output back past the short wait of a visit that was ending; the rest of it
  // goes nowhere.
  bool CallerOutputDropped = false;
};

// Each screen file the visit was asked for, held open from where it was found (an invalid file
// when it is nowhere). A door's screens do not move while a caller is in, so each is looked up and
// opened once a visit (the door's own list all together, at the first screen): a show, the answer
// to a key above all, reads the file from its start and goes to the disk for nothing more. They
// are closed together at the end of the visit.
struct ScreenLookups {
  struct Held {
    platform::RegularFile file;
    bool read = false;  // shown before: its position is past the start
  };
  bool DoorScreensLooked = false;
  std::map<std::string, Held> Found;

  ScreenLookups() = default;
  ScreenLookups(ScreenLookups&&) = default;
  ScreenLookups& operator=(ScreenLookups&&) = default;
  ~ScreenLookups() {
    std::vector<platform::Descriptor> files;
    for (auto& [name, held] : Found)
      if (held.file.valid()) files.push_back(std::move(held.file.fd));
    platform::CloseTogether(files);
  }
};

// Lines other nodes of the door sent to this one, held until the caller is at a question: shown
// before its prompt, or while it waits with nothing typed (the prompt drawn again after them).
struct NodeLines {
  std::size_t Waiting = 0;
  // Shows (or hands the door) every line waiting; set by the kit. Unset: lines stay waiting.
  std::function<void()> Show;
  bool Showing = false;  // a door's own hook asking a question is not interrupted by itself
};

struct VisitState;

// What the layers above answer for the lower ones, which cannot reach them: RunDoor connects all
// three (ConnectVisitHooks) before the visit starts. Unconnected, a lost carrier is not answered,
// held output keeps waiting and no local key is the sysop's.
struct VisitHooks {
  // The line dropped: the visit ends as on carrier loss, never returning.
  void (*carrier_lost)(VisitState& visit) = nullptr;
  // The caller has held output back this many seconds: false gives up on the rest of it.
  bool (*output_held)(VisitState& visit, std::int32_t held_seconds) = nullptr;
  // A local key at a question: true when it was the sysop's and the question is to end.
  bool (*sysop_key)(VisitState& visit, std::uint16_t key_code) = nullptr;
};

// The whole state of one visit, one owner for each part.
struct VisitState {
  DropRecord caller;
  VisitClock clock;
  ConsoleState console;
  VisitSetup setup;
  VisitHooks hooks;
  ScreenLookups screens;
  NodeLines nodes;
  // The machine's services, given with the visit (GivePlatform) by RunDoor or a test.
  platform::Platform os;

  platform::SerialKit& Kit() const { return *os.kit; }
  platform::LocalConsole& Console() const { return *os.console; }
  platform::Clock& WallClock() const { return *os.clock; }
  platform::Keyboard& LocalKeyboard() const { return *os.keyboard; }
};

// Hands the visit the machine's services, lent to the drop record too.
inline void GivePlatform(VisitState& visit, platform::Platform os) {
  visit.caller.os = os;
  visit.os = std::move(os);
}

}  // namespace tessera::detail
