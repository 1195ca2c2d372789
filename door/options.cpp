/*
 * Supplies the help text and the release name that main puts into the door's description. Both are
 * fixed when the program is compiled: the help is one literal, the release comes from a macro the
 * build may set. The two functions hand out fresh strings and share no changing state.
 */
#include "door/options.h"

#include <string_view>

#ifndef HRRMPH_VERSION
// Used when the build names no version, so that the release still has a text.
#define HRRMPH_VERSION "unknown"
#endif

namespace door {
namespace {

// A raw literal, so line breaks and leading spaces reach the reader exactly as typed, and a
// closing bracket directly followed by a double quote would end it early. The screen names are
// typed here by hand: a change to door::Screens() has to be repeated in this text.
constexpr std::string_view kUsage =
    R"(Usage: hrrmph CONFIG [/FD | /TELNET] [/UTF8 | /CP437] [/n | *%IRQ%]
       hrrmph LOCAL
       hrrmph --check CONFIG [words]
       hrrmph --watch [N [PROCESS]]
       hrrmph --help | --version

Harrumph, a complaint department for the callers of a BBS. The host writes its
drop file and starts the door with the path of the door's configuration file.

  CONFIG       the configuration file: the drop file's path, the BBS's name and
               the sysop's first and last names, one a line (GTUSER.BBS hosts
               add the port and the node); or the drop file itself, by its name
  LOCAL        the sysop alone on this terminal, no drop file
  /FD          the caller is on standard input and output
  /TELNET      standard input and output are a TCP socket speaking telnet
  /UTF8        the caller's terminal decodes UTF-8 (otherwise found out)
  /CP437       the caller's terminal shows code page 437 (otherwise found out)
  /n, *%IRQ%   an IRQ number, accepted and ignored
  --check      read CONFIG and its drop file as a visit with these words would,
               print what was found (caller, format, line, console, screens,
               where errors go) and change nothing; exit 0 if a visit would start
  --watch [N]  list the running nodes, or take node N's console (N PROCESS
               when two doors are node N)
Words are matched in any letter case.

Environment:
  COM1..COM15      the device of port n (else /dev/ttyS(n-1))
  SYSOP_CONSOLE    the terminal for the sysop's console; SYSOP_TERM its type
  PCBDRIVE PCBDIR PCBNODE WCNODEID
                   replace %NAME% in the configuration file's drop-file path
  PCBDAT           the path of PCBOARD.DAT, for PCBOARD.SYS and USERS.SYS
  IRQ              the IRQ number *%IRQ% stands for
  COMSPEC, SHELL   the shell the sysop's F5 starts (else /bin/sh)

Screens (HRRMPH.ANS, ANSWERA.ANS to ANSWERH.ANS) are read from the current
directory, then from screens/ beside the program, then from share/hrrmph/screens
under its prefix (/usr/share/hrrmph/screens for /usr/bin/hrrmph).
Failures are said on standard error as "hrrmph: <what>: <why>" (unless that is
the caller's line), logged in TESSRA.ERR and in the system log (identity hrrmph).
TESSRA.ERR is written in the current directory when the door's user owns it and
can write it and it is no system folder (such as /usr/bin); otherwise beside
CONFIG. Exit status: 0 a visit that ran to an end, 1 a failure, 2 a command line
that cannot be parsed. See hrrmph(1).
)";

}  // namespace

// The view points at static text; the caller gets a copy of its own.
std::string Usage() { return std::string(kUsage); }

// The macro has to expand to a quoted string, since it is converted to std::string here.
std::string Release() { return HRRMPH_VERSION; }

}  // namespace door
