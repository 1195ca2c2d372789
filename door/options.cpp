#include "door/options.h"

#include <cstdio>
#include <string_view>

#ifndef HRRMPH_VERSION
#define HRRMPH_VERSION "unknown"
#endif

namespace door {
namespace {

constexpr std::string_view kUsage =
    R"(Usage: hrrmph CONFIG [/FD | /TELNET] [/UTF8 | /CP437] [/n | *%IRQ%]
       hrrmph LOCAL
       hrrmph --watch [N [PROCESS]]
       hrrmph --help | --version

Harrumph, a complaint department for the callers of a BBS. The host writes its
drop file and starts the door with the path of the door's configuration file.

  CONFIG       the configuration file: the drop file's path, the BBS's name and
               the sysop's first and last names, one a line (GTUSER.BBS hosts
               add the port and the node)
  LOCAL        the sysop alone on this terminal, no drop file
  /FD          the caller is on standard input and output
  /TELNET      standard input and output are a TCP socket speaking telnet
  /UTF8        the caller's terminal decodes UTF-8 (otherwise found out)
  /CP437       the caller's terminal shows code page 437 (otherwise found out)
  /n, *%IRQ%   an IRQ number, accepted and ignored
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
Errors go to TESSRA.ERR in the current directory and to the system log.
See hrrmph(1).
)";

void Help() { std::fwrite(kUsage.data(), 1, kUsage.size(), stdout); }

void Version() { std::printf("hrrmph (Harrumph) %s\n", HRRMPH_VERSION); }

struct Option {
  std::string_view word;
  void (*print)();
};

constexpr Option kOptions[] = {{"--help", Help}, {"--version", Version}};

}  // namespace

std::optional<int> RunOption(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  for (const auto& option : kOptions) {
    if (option.word != argv[1]) continue;
    option.print();
    // A closed or full standard output is a failure the sysop's script should see.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace door
