/*
 * Decides whether a group is one user's alone by asking the account databases two questions.
 * IsPrivateGroup() first walks the users for a second one with the group as primary, then turns
 * each listed member name into a uid and compares it with the owner's. The system-backed book
 * answers through the C library's reentrant calls, growing their buffer on ERANGE. Failed reads
 * end in the answer "not private".
 */
#include "platform/root/private_group.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr size_t kFirstBuffer = 4096;
constexpr size_t kLargestBuffer = size_t(1) << 20;

class SystemBook : public AccountBook {
 public:
  bool ForEachUser(const std::function<bool(uid_t, gid_t)>& visit) const override {
    std::vector<char> buffer(kFirstBuffer);
    ::setpwent();
    bool whole = true;
    for (;;) {
      struct passwd entry {}, *found = nullptr;
      // The walk's position is state of the whole process, so `visit` must not start another walk
      // of the users.
      const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
      if (error == ERANGE && buffer.size() < kLargestBuffer) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      // ENOENT is the end of the database; anything else leaves users unread.
      if (error != 0 || found == nullptr) {
        whole = error == ENOENT || (error == 0 && found == nullptr);
        break;
      }
      // A stop asked for by `visit` leaves `whole` true: it is no read failure.
      if (!visit(found->pw_uid, found->pw_gid)) break;
    }
    ::endpwent();
    return whole;
  }

  std::vector<std::string> MembersOf(gid_t group) const override {
    // Sizes double from 4096 up to and including 1048576; a list that still gives ERANGE there
    // ends the loop.
    for (std::vector<char> buffer(kFirstBuffer); buffer.size() <= kLargestBuffer; buffer.resize(buffer.size() * 2)) {
      struct group entry {}, *found = nullptr;
      const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
      if (error == ERANGE) continue;
      if (error != 0) break;
      std::vector<std::string> names;
      if (found != nullptr)
        for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
          names.emplace_back(*member);
      return names;
    }
    // A member list that cannot be read, or is too large to, is no private
    // group's.
    return {"?"};
  }

  std::optional<uid_t> UidOf(const std::string& name) const override {
    for (std::vector<char> buffer(kFirstBuffer); buffer.size() <= kLargestBuffer; buffer.resize(buffer.size() * 2)) {
      struct passwd entry {}, *found = nullptr;
      const int error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
      if (error == ERANGE) continue;
      if (error != 0 || found == nullptr) return std::nullopt;
      return found->pw_uid;
    }
    return std::nullopt;
  }
};

}  // namespace

const AccountBook& SystemAccounts() {
  static const SystemBook book;
  return book;
}

bool IsPrivateGroup(gid_t group, uid_t owner, const AccountBook& accounts) {
  bool shared = false;
  const bool read = accounts.ForEachUser([&](uid_t uid, gid_t primary) {
    // Overwritten for each user, yet a true value lasts because it ends the walk: with owner 1000
    // and group 1000, user 1001 with primary group 1000 stops it.
    shared = primary == group && uid != owner;
    return !shared;
  });
  // Group member lists usually leave out users who have the group as primary, so neither check can
  // replace the other.
  if (shared || !read) return false;
  for (const std::string& name : accounts.MembersOf(group)) {
    const std::optional<uid_t> uid = accounts.UidOf(name);
    if (!uid || *uid != owner) return false;
  }
  return true;
}

}  // namespace platform
