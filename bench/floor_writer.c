/* The floor of a conversion: writes BYTES bytes to a file beside TARGET in
 * 64 KiB writes and commits it the way the converter commits its data file
 * (fsync, rename over the previous file, fsync of the directory). No
 * converter can beat it on the same machine.
 *   floor_writer TARGET BYTES */
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Fail(const char* what, const char* path) {
  fprintf(stderr, "floor_writer: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_writer TARGET BYTES\n");
    return 2;
  }
  const char* target = argv[1];
  unsigned long long left = strtoull(argv[2], NULL, 10);
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.floor-%ld", target, (long)getpid());
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create", temp);

  static char block[1 << 16];
  memset(block, '7', sizeof block);
  while (left > 0) {
    size_t n = left < sizeof block ? (size_t)left : sizeof block;
    ssize_t done = write(fd, block, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return Fail("cannot write", temp);
    left -= (unsigned long long)done;
  }
  if (fsync(fd) != 0) return Fail("cannot sync", temp);
  if (close(fd) != 0) return Fail("cannot close", temp);
  if (rename(temp, target) != 0) return Fail("cannot rename over", target);

  char dir[4096];
  snprintf(dir, sizeof dir, "%s", target);
  int dirFd = open(dirname(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 || fsync(dirFd) != 0) return Fail("cannot sync the directory of", target);
  close(dirFd);
  return 0;
}
