#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::utils
{
// What a file carries besides its bytes: owner, group, permission bits,
// access control list and the other extended attributes. Taken from a file
// about to be replaced, and given to the new file that replaces it, so that
// the name keeps what it was.
//
// The new file gets the owner and the group each where the process may set
// them. Where it may not (an ordinary user saving another user's file), the
// file is the process's or its group's, and its permissions are narrowed so
// that nobody can read, write or run it who could not do so with the file
// it replaces: the owner's bits become what the process could do with the
// replaced file, and a group other than the replaced file's gets no more
// than every other user had. A set-user-id or set-group-id bit goes with
// the owner or the group it stood for.
class FileAttributes
{
public:
    // The name of the extended attribute that holds the access control list.
    static constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";

    // Takes the attributes of the file at path, following links. Nothing
    // when the file cannot be examined. Attributes that cannot be read (an
    // attribute of a file the process may not read) are left out.
    static std::optional<FileAttributes> of(const std::string& path);

    // Gives the attributes to the open file fd, which the process created
    // and owns. Throws OstrelRuntimeException, naming what, when the owner,
    // the permissions or an attribute cannot be set for a reason other than
    // the process not being allowed to, or the file system not keeping such
    // attributes (then the permissions alone apply, narrowed as without an
    // access control list).
    // The extended attributes are set before the permissions: setting one
    // needs write permission on the file, which the permissions may take
    // from its owner.
    void applyTo(int fd, const std::string& what) const;

    // The permissions of a new file, from those of the file it replaces.
    struct Permissions
    {
        mode_t mode;
        // The access control list to set after the mode, if any.
        std::optional<std::string> acl;
        // The mode to use when that list cannot be set.
        mode_t modeWithoutAcl;
    };
    // ownerKept, groupKept: the new file has the replaced file's owner, its
    // group. access: what the process may do with the replaced file (the
    // read, write and execute bits 4, 2, 1).
    static Permissions permissionsFor(const struct stat& replaced, const std::optional<std::string>& acl,
                                      bool ownerKept, bool groupKept, unsigned access);

    const struct stat& getStatus() const { return status; }

private:
    struct stat status
    {
    };
    std::optional<std::string> acl;
    std::vector<std::pair<std::string, std::string>> attributes;
    unsigned access = 0;
};
} // namespace ostrel::utils
