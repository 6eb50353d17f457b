// Small file systems of their own for the tests that need one full: a tmpfs,
// or an ext4 image on a loop device. Both are mounted in a private mount
// namespace of the test process, so nothing outlives it; where root's rights,
// the namespace or a loop device are missing, the test skips.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/run_program.h"

namespace testing_support {

// Moves this test process into a private mount namespace; false when it may not.
inline bool EnterPrivateMountNamespace() {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes an ext4 file system of `mib` MiB in `image`.
inline bool MakeExt4(const fs::path& image, int mib) {
  {
    const int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, off_t(mib) << 20) == 0;
    close(fd);
    if (!sized) return false;
  }
  for (const char* mkfs : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"}) {
    if (access(mkfs, X_OK) != 0) continue;
    const pid_t pid = fork();
    if (pid == 0) {
      const int nul = open("/dev/null", O_RDWR);
      dup2(nul, 1);
      dup2(nul, 2);
      execl(mkfs, mkfs, "-q", "-F", "-m", "0", image.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return false;
}

// Mounts `image` (a file system image) at `at` through a free loop device,
// which is let go with the mount. "" on success, else why not.
inline std::string MountImage(const fs::path& image, const fs::path& at, const char* type) {
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return std::string("no loop devices: ") + strerror(errno);
  const int imageFd = open(image.c_str(), O_RDWR | O_CLOEXEC);
  std::string why = "no free loop device";
  // Another test may take the same free device in between: try again.
  for (int attempt = 0; attempt < 8 && imageFd >= 0; ++attempt) {
    const int n = ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) {
      why = std::string("no free loop device: ") + strerror(errno);
      break;
    }
    const int loop = open(("/dev/loop" + std::to_string(n)).c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) {
      why = std::string("cannot open a loop device: ") + strerror(errno);
      break;
    }
    loop_config config {};
    config.fd = static_cast<__u32>(imageFd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool attached = ioctl(loop, LOOP_CONFIGURE, &config) == 0;
    if (attached) {
      const bool mounted = mount(("/dev/loop" + std::to_string(n)).c_str(), at.c_str(), type, 0, nullptr) == 0;
      why = mounted ? "" : std::string("cannot mount it: ") + strerror(errno);
      if (!mounted) ioctl(loop, LOOP_CLR_FD, 0);
    }
    close(loop);
    if (attached) break;
  }
  if (imageFd >= 0) close(imageFd);
  close(control);
  return why;
}

}  // namespace testing_support
