// The trust rule for folders and for the viewer, with the account databases
// given as a table: group write is trusted only in the owner's private group.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/root/private_group.h"
#include "platform/root/safe_path.h"

namespace {

// Users as (uid, primary group) and groups' member lists by name.
class TableBook : public platform::AccountBook {
 public:
  TableBook(std::map<std::string, std::pair<uid_t, gid_t>> users, std::map<gid_t, std::vector<std::string>> members,
            bool readable = true)
      : users_(std::move(users)), members_(std::move(members)), readable_(readable) {}
  bool ForEachUser(const std::function<bool(uid_t, gid_t)>& visit) const override {
    for (const auto& [name, user] : users_)
      if (!visit(user.first, user.second)) return true;
    return readable_;  // false: as if the database failed after these users
  }
  std::vector<std::string> MembersOf(gid_t group) const override {
    const auto found = members_.find(group);
    return found == members_.end() ? std::vector<std::string>() : found->second;
  }
  std::optional<uid_t> UidOf(const std::string& name) const override {
    const auto found = users_.find(name);
    if (found == users_.end()) return std::nullopt;
    return found->second.first;
  }

 private:
  std::map<std::string, std::pair<uid_t, gid_t>> users_;
  std::map<gid_t, std::vector<std::string>> members_;
  bool readable_;
};

constexpr gid_t kAnnsGroup = 5001, kTeam = 5100, kEmpty = 5200, kRootsGroup = 0;

TEST(TrustRule, GroupWriteOnlyInTheOwnersPrivateGroup) {
  const uid_t self = geteuid();
  // ann is this user; bob another.
  const TableBook book({{"ann", {self, kAnnsGroup}}, {"bob", {self + 1, kTeam}}, {"root", {0, kRootsGroup}}},
                       {{kAnnsGroup, {"ann"}}, {kTeam, {"ann"}}, {kEmpty, {}}, {5300, {"ann", "carol"}}});
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string folder, program;  // the reasons, "" for trusted
  } cases[] = {
      {"private group", self, kAnnsGroup, 0775, "", ""},
      {"a group no one has", self, kEmpty, 0775, "", ""},
      {"another user's primary group", self, kTeam, 0775, "its group may write it and has other members",
       "its group may write it and has other members"},
      {"a listed member who is no user", self, 5300, 0775, "its group may write it and has other members",
       "its group may write it and has other members"},
      {"a shared group that may not write", self, kTeam, 0755, "", ""},
      {"a shared group, sticky", self, kTeam, 01775, "", "its group may write it and has other members"},
      {"others may write", self, kAnnsGroup, 0777, "others may write it and it is not sticky",
       "others may write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat info {};
    info.st_uid = c.owner;
    info.st_gid = c.group;
    info.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(platform::WhyFolderUntrusted(info, book), c.folder);
    info.st_mode = S_IFREG | c.mode;
    EXPECT_EQ(platform::WhyProgramUntrusted(info, book), c.program);
  }
}

// root's own folders: root is their owner, and another user's primary group
// is shared as well.
TEST(TrustRule, RootsFolderOfAnotherUsersGroupIsRefused) {
  const TableBook book({{"root", {0, 0}}, {"nobody", {65534, 65534}}}, {});
  struct stat info {};
  info.st_uid = 0;
  info.st_gid = 65534;
  info.st_mode = S_IFDIR | 0775;
  EXPECT_EQ(platform::WhyFolderUntrusted(info, book), "its group may write it and has other members");
  info.st_gid = 0;
  EXPECT_EQ(platform::WhyFolderUntrusted(info, book), "");
}

// A passwd database that could not be read to its end may hide a user of
// the group: group write is then not trusted.
TEST(TrustRule, AnUnreadableDatabaseTrustsNoGroupWrite) {
  const uid_t self = geteuid();
  const TableBook book({{"ann", {self, kAnnsGroup}}}, {{kAnnsGroup, {"ann"}}}, /*readable=*/false);
  struct stat info {};
  info.st_uid = self;
  info.st_gid = kAnnsGroup;
  info.st_mode = S_IFDIR | 0775;
  EXPECT_EQ(platform::WhyFolderUntrusted(info, book), "its group may write it and has other members");
  info.st_mode = S_IFDIR | 0755;
  EXPECT_EQ(platform::WhyFolderUntrusted(info, book), "");
}

}  // namespace
