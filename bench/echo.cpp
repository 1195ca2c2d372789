// The same least-a-program-can-do as echo.c, written as C++ with its standard library, so that the
// benchmark shows what the C++ run time alone costs a door.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
// A terminal or pipe may take fewer bytes than asked, so the loop moves on by what was written
// until nothing is left. False can come after part of the text has gone out.
bool Put(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  int in = 0, out = 1;
  std::string answer, file;
  // Flags and values go in pairs, and the bound keeps argv[i + 1] a real argument.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "-d") {
      in = out = open(argv[i + 1], O_RDWR | O_NOCTTY);
      if (in < 0) return 2;
    } else if (flag == "-n") {
      answer.assign(std::strtoul(argv[i + 1], nullptr, 10), '.');
    } else if (flag == "-f") {
      file = argv[i + 1];
    } else {
      return 2;
    }
  }
  termios saved{}, raw{};
  bool is_tty = tcgetattr(in, &saved) == 0;
  if (is_tty) {
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(in, TCSANOW, &raw);
  }
  std::vector<char> buf(65536);
  if (!file.empty()) {
    std::ifstream f(file, std::ios::binary);
    // The last short block makes read fail, yet gcount still holds its bytes: 70000 bytes go out
    // as 65536, then 4464.
    while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0)
      if (!Put(out, buf.data(), static_cast<std::size_t>(f.gcount()))) break;
  } else {
    Put(out, "\f", 1);
  }
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n <= 0) break;
    // Without -n the answer is empty, and the caller's own bytes go back.
    bool ok = answer.empty() ? Put(out, buf.data(), static_cast<std::size_t>(n)) : Put(out, answer.data(), answer.size());
    if (!ok) break;
  }
  if (is_tty) tcsetattr(in, TCSANOW, &saved);
  return 0;
}
