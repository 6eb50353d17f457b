// Whether a folder's or program's group write lets another user in. Group
// write is safe only in a user's private group: one whose only member is the
// file's owner. A group-writable ROOT/boot whose group had a second member
// let that member swap the folders under it and have the victim's run write
// model data over one of the victim's own files. The account databases are
// read only for a file that actually is group-writable.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The account databases as the rule reads them; the system's by default, a
// table of entries in tests.
class AccountBook {
 public:
  virtual ~AccountBook() = default;
  // Calls `visit` with each user's uid and primary group until it returns
  // false; false when the database could not be read to its end.
  virtual bool ForEachUser(const std::function<bool(uid_t, gid_t)>& visit) const = 0;
  // The names the group database lists as members of `group`; none when
  // the group is unknown, "?" (no user's name) when it could not be read.
  virtual std::vector<std::string> MembersOf(gid_t group) const = 0;
  // The uid of the user called `name`, when there is one.
  virtual std::optional<uid_t> UidOf(const std::string& name) const = 0;
};

// The passwd and group databases of this machine (through NSS).
const AccountBook& SystemAccounts();

// True when no user but `owner` has `group` as primary group or is listed
// as its member. A listed name that names no user counts as someone else,
// and so does a database that could not be read.
bool IsPrivateGroup(gid_t group, uid_t owner, const AccountBook& accounts);

}  // namespace platform
