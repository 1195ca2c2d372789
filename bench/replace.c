/* The least a program can do to replace a file as durably as the door's write-back: the new text
 * to a temporary file beside it, fsync, rename over the old one, fsync of the directory.
 * Usage: replace-c FILE   (prints the microseconds it took on standard output) */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  char text[4096];
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  ssize_t n = read(in, text, sizeof text);
  close(in);
  if (n < 0) return 1;
  char temp[4096], dir[4096];
  snprintf(temp, sizeof temp, "%s.new", argv[1]);
  snprintf(dir, sizeof dir, "%s", argv[1]);
  int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || write(out, text, (size_t)n) != n || fsync(out) != 0 || close(out) != 0) return 1;
  if (rename(temp, argv[1]) != 0) return 1;
  int d = open(dirname(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0 || fsync(d) != 0) return 1;
  close(d);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  printf("%ld\n", (long)((t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000));
  return 0;
}
