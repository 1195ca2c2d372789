#include "platform/linux/caller_devices.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessera::platform {

// The device a character-special descriptor or path stands for; 0 when it is none (a pipe, a
// socket, a file, a missing path).
dev_t DeviceOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return st.st_rdev;
}

namespace {

dev_t DeviceOfPath(const char* path) {
  struct stat st{};
  if (path == nullptr || *path == '\0' || ::stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return st.st_rdev;
}

}  // namespace

// The terminal an open descriptor really reaches: /dev/tty and /dev/console are devices of their
// own that stand for another terminal, so their st_rdev says nothing about which one.
dev_t RealDeviceOf(int fd) {
  unsigned int real = 0;
  if (::ioctl(fd, TIOCGDEV, &real) == 0) return static_cast<dev_t>(makedev(major(real), minor(real)));
  return DeviceOf(fd);
}

// Standard input and output are one terminal: its device, else 0.
dev_t OwnTerminalDevice() {
  if (!::isatty(0) || !::isatty(1)) return 0;
  const dev_t in = DeviceOf(0), out = DeviceOf(1);
  return in != 0 && in == out ? in : 0;
}

namespace {

// The controlling terminal recorded in a /proc/<pid>/stat file, 0 for none or unreadable.
dev_t ControllingTerminalIn(const char* stat_path) {
  std::FILE* stat_file = std::fopen(stat_path, "re");
  if (stat_file == nullptr) return 0;
  char text[1024];
  const std::size_t got = std::fread(text, 1, sizeof text - 1, stat_file);
  std::fclose(stat_file);
  text[got] = '\0';
  // pid (comm) state ppid pgrp session tty_nr: comm may hold anything, so count from its last ')'.
  const char* after_name = std::strrchr(text, ')');
  char state = 0;
  int ppid = 0, group = 0, session = 0;
  unsigned int tty_nr = 0;
  if (after_name == nullptr ||
      std::sscanf(after_name + 1, " %c %d %d %d %u", &state, &ppid, &group, &session, &tty_nr) != 5)
    return 0;
  if (tty_nr == 0) return 0;
  return static_cast<dev_t>(makedev((tty_nr >> 8) & 0xfff, (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00)));
}

// Some process has this terminal as its controlling terminal: a login, which a host may hand to
// a caller. The kernel answers tcgetsid only for the asker's own terminal, so look at them all.
bool IsAnyonesControllingTerminal(dev_t device) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(processes)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
    if (ControllingTerminalIn(stat_path.c_str()) == device) {
      found = true;
      break;
    }
  }
  ::closedir(processes);
  return found;
}

}  // namespace

dev_t ControllingTerminalDevice() {
  // Read from the kernel's view of the process: opening /dev/tty to ask would be opening the
  // caller's terminal on a host's pseudo-terminal.
  return ControllingTerminalIn("/proc/self/stat");
}

bool CallerCanBeOn(dev_t device, const CallerLine& line) {
  if (device == 0) return false;
  if (device == makedev(5, 0)) return true;  // /dev/tty: the controlling terminal by another name
  if (device == line.controlling_terminal) return true;
  if (device == line.standard_input || device == line.standard_output) return true;
  return std::find(line.serial_ports.begin(), line.serial_ports.end(), device) != line.serial_ports.end();
}

std::vector<dev_t> CallerPortDevices() {
  std::vector<dev_t> devices;
  auto add = [&devices](const char* path) {
    if (const dev_t device = DeviceOfPath(path); device != 0) devices.push_back(device);
  };
  for (int n = 1; n <= 15; ++n) add(std::getenv(("COM" + std::to_string(n)).c_str()));
  for (int n = 0; n < 4; ++n) add(("/dev/ttyS" + std::to_string(n)).c_str());
  return devices;
}

CallerLine CallerLineOfThisProcess(bool fossil) {
  return {ControllingTerminalDevice(), DeviceOf(0), DeviceOf(1), fossil ? std::vector<dev_t>{} : CallerPortDevices()};
}

bool OwnTerminalIsTheSysops() {
  const dev_t own = OwnTerminalDevice();
  if (own == 0) return false;
  // A terminal that is any session's controlling terminal is where a host puts its callers;
  // this door's own above all.
  if (::tcgetsid(0) != -1 || IsAnyonesControllingTerminal(own)) return false;
  const std::vector<dev_t> ports = CallerPortDevices();
  return std::find(ports.begin(), ports.end(), own) == ports.end();
}

}  // namespace tessera::platform
