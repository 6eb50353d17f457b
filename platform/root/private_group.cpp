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
  void ForEachUser(const std::function<bool(uid_t, gid_t)>& visit) const override {
    std::vector<char> buffer(kFirstBuffer);
    ::setpwent();
    for (;;) {
      struct passwd entry {}, *found = nullptr;
      const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
      if (error == ERANGE && buffer.size() < kLargestBuffer) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      if (error != 0 || found == nullptr || !visit(found->pw_uid, found->pw_gid)) break;
    }
    ::endpwent();
  }

  std::vector<std::string> MembersOf(gid_t group) const override {
    for (std::vector<char> buffer(kFirstBuffer); buffer.size() <= kLargestBuffer; buffer.resize(buffer.size() * 2)) {
      struct group entry {}, *found = nullptr;
      const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
      if (error == ERANGE) continue;
      std::vector<std::string> names;
      if (error == 0 && found != nullptr)
        for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
          names.emplace_back(*member);
      return names;
    }
    // A member list too large to read is no private group's.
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
  accounts.ForEachUser([&](uid_t uid, gid_t primary) {
    shared = primary == group && uid != owner;
    return !shared;
  });
  if (shared) return false;
  for (const std::string& name : accounts.MembersOf(group)) {
    const std::optional<uid_t> uid = accounts.UidOf(name);
    if (!uid || *uid != owner) return false;
  }
  return true;
}

}  // namespace platform
