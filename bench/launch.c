/* Starts one program for the benchmark as a host starts a door, and reports on it.
 * Usage: launch REPORT_FD CTTY(0|1) DROP(0|1) PROGRAM ARGS...
 * The program gets its own session, its standard input as controlling terminal when CTTY is 1,
 * and the user nobody when DROP is 1. On REPORT_FD come three tagged lines: "P pid", "T time" (the
 * monotonic clock at its exec) and, once it has ended, "X exit-time wait-status peak-rss-kb".
 * It is started from here and not from the benchmark itself because a process's peak resident
 * memory counts the memory of the process that forked it: a fork from this small program costs
 * nothing, a fork from the benchmark's interpreter would add its size to every figure. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long monotonic_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void report(int fd, const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w, n -= (size_t)w;
  }
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  int fd = atoi(argv[1]), ctty = atoi(argv[2]), drop = atoi(argv[3]);
  char line[128];
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    setsid();
    if (ctty && ioctl(0, TIOCSCTTY, 0) < 0) _exit(126);
    if (drop && (setgroups(0, NULL) < 0 || setgid(65534) < 0 || setuid(65534) < 0)) _exit(126);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    snprintf(line, sizeof line, "T %lld\n", monotonic_ns());
    report(fd, line);
    execv(argv[4], argv + 4);
    _exit(127);
  }
  snprintf(line, sizeof line, "P %d\n", (int)pid);
  report(fd, line);
  int status = 0;
  struct rusage use;
  while (wait4(pid, &status, 0, &use) < 0)
    if (errno != EINTR) return 2;
  snprintf(line, sizeof line, "X %lld %d %ld\n", monotonic_ns(), status, use.ru_maxrss);
  report(fd, line);
  return 0;
}
