// What another user, or a mistake, may leave at a name the viewer writes:
// each kind made at `at`, with the reason the viewer gives for leaving it
// alone ("it ..."). Another user's file needs root to make (it is given to
// nobody), so it stands apart: a test of its own that skips as any other user.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/support/run_program.h"

namespace viewer_tests {

struct PlantedName {
  const char* name;
  std::function<bool()> plant;
  const char* why;
};

// `victim` is an existing file of the user's; `nowhere` a name that must
// stay free (a dangling link points there).
inline std::vector<PlantedName> PlantedNames(const testing_support::fs::path& at,
                                             const testing_support::fs::path& victim,
                                             const testing_support::fs::path& nowhere) {
  namespace fs = testing_support::fs;
  return {
      {"a symbolic link", [=] { fs::create_symlink(victim, at); return true; }, "is a symbolic link"},
      {"a dangling symbolic link", [=] { fs::create_symlink(nowhere, at); return true; }, "is a symbolic link"},
      {"a FIFO", [=] { return mkfifo(at.c_str(), 0644) == 0; }, "is not a regular file"},
      {"a hard link to another file", [=] { fs::create_hard_link(victim, at); return true; },
       "has other names (hard links)"},
  };
}

// Another user's file at `at`; its plant is false where this process cannot
// give a file away (not root, or no user nobody).
inline PlantedName AnotherUsersFile(const testing_support::fs::path& at) {
  return {"another user's file",
          [=] {
            const passwd* nobody = getpwnam("nobody");
            if (geteuid() != 0 || nobody == nullptr) return false;
            testing_support::WriteFile(at, "theirs\n");
            return chown(at.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
          },
          "belongs to another user"};
}

}  // namespace viewer_tests
