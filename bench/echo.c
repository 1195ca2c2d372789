/* The least a program can do on a caller's line, for the benchmark to compare the door against.
 * Usage: echo-c [-d DEVICE] [-n BYTES] [-f FILE] [-m KB]
 * Talks on DEVICE (opened like the door opens a tty device) or on standard input and output, puts a
 * terminal in raw mode as the door does, sends one byte (or FILE, copied in 64 KiB writes), then
 * answers every read with BYTES bytes (or with what it read) until the line hangs up. With -m it
 * first makes KB more of memory resident, so that it is as large as a bigger program: what is
 * left of that program's exit is what it does, not what the system does to end a process that size. */
#define _DEFAULT_SOURCE /* cfmakeraw, getopt */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int put(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w, n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char** argv) {
  int in = 0, out = 1, opt;
  size_t reply = 0;
  const char* file = NULL;
  size_t resident_kb = 0;
  while ((opt = getopt(argc, argv, "d:n:f:m:")) != -1) {
    if (opt == 'd') {
      in = out = open(optarg, O_RDWR | O_NOCTTY);
      if (in < 0) return 2;
    } else if (opt == 'n') {
      reply = (size_t)atol(optarg);
    } else if (opt == 'f') {
      file = optarg;
    } else if (opt == 'm') {
      resident_kb = (size_t)atol(optarg);
    } else {
      return 2;
    }
  }
  struct termios saved, raw;
  int is_tty = tcgetattr(in, &saved) == 0;
  if (is_tty) {
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(in, TCSANOW, &raw);
  }
  if (resident_kb > 0) {
    volatile uint8_t* extra = malloc(resident_kb * 1024);
    for (size_t i = 0; extra && i < resident_kb * 1024; i += 4096) extra[i] = 1;
  }
  static char buf[65536];
  if (file) {
    int f = open(file, O_RDONLY);
    ssize_t n;
    while (f >= 0 && (n = read(f, buf, sizeof buf)) > 0)
      if (put(out, buf, (size_t)n) < 0) break;
    if (f >= 0) close(f);
  } else {
    put(out, "\f", 1);
  }
  char* answer = reply ? malloc(reply) : NULL;
  if (answer) memset(answer, '.', reply);
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n <= 0) break;
    if (put(out, answer ? answer : buf, answer ? reply : (size_t)n) < 0) break;
  }
  if (is_tty) tcsetattr(in, TCSANOW, &saved);
  return 0;
}
