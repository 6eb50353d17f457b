/* The floor of a conversion: writes BYTES bytes to a file beside TARGET in
 * 512 KiB writes, as the converter writes its data file, and commits it the
 * way the converter does: fsync, rename over the previous file, a previous
 * file over 64 MiB dropped by a detached grandchild (as
 * platform/commit/background_release.cpp does), fsync of the directory. Its
 * one fsync at the end is the plain way: the converter's syncs while it
 * writes can beat it on outputs of hundreds of MB.
 *   floor_writer TARGET BYTES */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int Fail(const char* what, const char* path) {
  fprintf(stderr, "floor_writer: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

/* The converter's deferred release: a grandchild in a session of its own,
 * with no other descriptor, drops `fd` once this process has. */
static void ReleaseInBackground(int fd) {
  int done[2];
  if (pipe2(done, O_CLOEXEC) != 0) {
    close(fd);
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) {
      setsid();
      for (int other = 0; other < 1024; ++other) {
        if (other != fd && other != done[0]) close(other);
      }
      char byte;
      while (read(done[0], &byte, 1) < 0 && errno == EINTR) {
      }
      close(fd);
      _exit(0);
    }
    _exit(0);
  }
  close(done[0]);
  int status;
  if (child > 0) waitpid(child, &status, 0);
  close(fd);
  close(done[1]);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_writer TARGET BYTES\n");
    return 2;
  }
  const char* target = argv[1];
  unsigned long long left = strtoull(argv[2], NULL, 10);
  /* Held like the converter's descriptor of the old file. */
  int previous = open(target, O_RDONLY | O_CLOEXEC);
  struct stat old;
  if (previous >= 0 && fstat(previous, &old) != 0) return Fail("cannot measure", target);
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.floor-%ld", target, (long)getpid());
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create", temp);

  static char block[512 << 10];
  /* Only the part that is written is touched, as the converter's buffer. */
  memset(block, '7', left < sizeof block ? (size_t)left : sizeof block);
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
  if (previous >= 0) {
    if (old.st_size > (64LL << 20)) {
      ReleaseInBackground(previous);
    } else {
      close(previous);
    }
  }

  char dir[4096];
  snprintf(dir, sizeof dir, "%s", target);
  int dirFd = open(dirname(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 || fsync(dirFd) != 0) return Fail("cannot sync the directory of", target);
  close(dirFd);
  return 0;
}
