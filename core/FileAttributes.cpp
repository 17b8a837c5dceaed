#include "core/FileAttributes.h"

#include "core/Exceptions.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ostrel::utils
{
using exception::OstrelRuntimeException;

namespace
{
// The entries of an access control list as the kernel stores it: a 4-byte
// version (2), then 8 bytes an entry: tag, permissions, id (little endian).
constexpr uint32_t ACL_VERSION = 2;
constexpr std::size_t ACL_HEADER = 4;
constexpr std::size_t ACL_ENTRY = 8;
constexpr uint16_t USER_OBJ = 0x01;
constexpr uint16_t USER = 0x02;
constexpr uint16_t GROUP_OBJ = 0x04;
constexpr uint16_t MASK = 0x10;
constexpr uint16_t OTHER = 0x20;

uint32_t readLittle(const std::string& bytes, std::size_t at, std::size_t size)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void writeLittle(std::string& bytes, std::size_t at, std::size_t size, uint32_t value)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

bool wellFormed(const std::string& acl)
{
    return acl.size() >= ACL_HEADER && (acl.size() - ACL_HEADER) % ACL_ENTRY == 0 &&
           readLittle(acl, 0, 4) == ACL_VERSION;
}

// The permissions of the first entry of the tag, if there is one.
std::optional<unsigned> entryOf(const std::string& acl, uint16_t tag)
{
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= acl.size(); at += ACL_ENTRY)
    {
        if (readLittle(acl, at, 2) == tag)
        {
            return readLittle(acl, at + 2, 2) & 07;
        }
    }
    return std::nullopt;
}

// Whether the failure of a call that sets an attribute means that this
// process or this file system cannot keep it: then it is left out.
bool cannotBeKept(int error)
{
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

// The names of the file's extended attributes; none when it has none or the
// file system keeps none.
std::vector<std::string> attributeNames(const std::string& path)
{
    std::string names;
    while (true)
    {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0)
        {
            return {};
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0)
        {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
        {
            return {};
        }
        // Grown meanwhile: ask again.
    }
    std::vector<std::string> split;
    for (std::size_t start = 0; start < names.size();)
    {
        const std::size_t end = names.find('\0', start);
        const std::size_t stop = end == std::string::npos ? names.size() : end;
        if (stop > start)
        {
            split.emplace_back(names, start, stop - start);
        }
        start = stop + 1;
    }
    return split;
}

std::optional<std::string> attributeValue(const std::string& path, const std::string& name)
{
    std::string value;
    while (true)
    {
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
        {
            return std::nullopt;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0)
        {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
        {
            return std::nullopt;
        }
    }
}
} // namespace

std::optional<FileAttributes> FileAttributes::of(const std::string& path)
{
    FileAttributes taken;
    if (::stat(path.c_str(), &taken.status) != 0)
    {
        return std::nullopt;
    }
    for (const std::string& name : attributeNames(path))
    {
        std::optional<std::string> value = attributeValue(path, name);
        if (!value)
        {
            continue;
        }
        if (name == ACL_ATTRIBUTE)
        {
            if (wellFormed(*value))
            {
                taken.acl = std::move(value);
            }
        }
        else
        {
            taken.attributes.emplace_back(name, std::move(*value));
        }
    }
    const std::pair<int, unsigned> modes[] = {{R_OK, 04}, {W_OK, 02}, {X_OK, 01}};
    for (const auto& [mode, bit] : modes)
    {
        if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0)
        {
            taken.access |= bit;
        }
    }
    return taken;
}

FileAttributes::Permissions FileAttributes::permissionsFor(const struct stat& replaced,
                                                           const std::optional<std::string>& acl, bool ownerKept,
                                                           bool groupKept, unsigned access)
{
    const mode_t mode = replaced.st_mode & 07777;
    const unsigned owner = (mode >> 6) & 07;
    const unsigned other = mode & 07;
    const bool listed = acl && wellFormed(*acl);
    // With a list, the group bits of the mode are its mask; the group's own
    // permissions are in the list.
    const unsigned group = listed ? entryOf(*acl, GROUP_OBJ).value_or(0) : (mode >> 3) & 07;

    const unsigned newOwner = ownerKept ? owner : access & 07;
    // Anyone may be in another group, the replaced file's owner included.
    const unsigned newGroup = groupKept ? group : group & other & owner;
    mode_t special = mode & S_ISVTX;
    if (ownerKept)
    {
        special |= mode & S_ISUID;
    }
    if (groupKept)
    {
        special |= mode & S_ISGID;
    }
    Permissions result{};
    result.modeWithoutAcl = special | (newOwner << 6) | (newGroup << 3) | other;
    result.mode = result.modeWithoutAcl;
    if (!listed)
    {
        return result;
    }
    std::string rewritten = *acl;
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= rewritten.size(); at += ACL_ENTRY)
    {
        const uint32_t tag = readLittle(rewritten, at, 2);
        const unsigned perm = readLittle(rewritten, at + 2, 2) & 07;
        unsigned kept = perm;
        if (tag == USER_OBJ)
        {
            kept = newOwner;
        }
        else if (tag == GROUP_OBJ)
        {
            kept = newGroup;
        }
        else if (tag == OTHER)
        {
            kept = other;
        }
        else if (tag == USER && !ownerKept && readLittle(rewritten, at + 4, 4) == replaced.st_uid)
        {
            // An entry for the owner counted for nothing while it owned the
            // file; it must give no more now than the owner had.
            kept = perm & owner;
        }
        writeLittle(rewritten, at + 2, 2, kept);
    }
    const unsigned mask = entryOf(rewritten, MASK).value_or(newGroup);
    result.mode = special | (newOwner << 6) | (mask << 3) | other;
    result.acl = std::move(rewritten);
    return result;
}

void FileAttributes::applyTo(int fd, const std::string& what) const
{
    // The owner first: a change of owner clears the set-id bits, which the
    // permissions then put back. An owner the process may not give is left
    // aside, and then the group alone is tried.
    if (::fchown(fd, status.st_uid, status.st_gid) != 0)
    {
        if (errno != EPERM)
        {
            throw OstrelRuntimeException("Could not set owner for", what, ":", std::strerror(errno));
        }
        if (::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0 && errno != EPERM)
        {
            throw OstrelRuntimeException("Could not set group for", what, ":", std::strerror(errno));
        }
    }
    struct stat given
    {
    };
    if (::fstat(fd, &given) != 0)
    {
        throw OstrelRuntimeException("Could not examine", what, ":", std::strerror(errno));
    }
    const Permissions permissions =
        permissionsFor(status, acl, given.st_uid == status.st_uid, given.st_gid == status.st_gid, access);
    // While the file still has the mode it was made with, which lets its
    // owner write it.
    for (const auto& [name, value] : attributes)
    {
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && !cannotBeKept(errno))
        {
            throw OstrelRuntimeException("Could not set the attribute", name, "for", what, ":",
                                         std::strerror(errno));
        }
    }
    if (::fchmod(fd, permissions.mode) != 0)
    {
        throw OstrelRuntimeException("Could not set permissions for", what, ":", std::strerror(errno));
    }
    // The access list needs the file's ownership only.
    if (!permissions.acl)
    {
        return;
    }
    if (::fsetxattr(fd, ACL_ATTRIBUTE, permissions.acl->data(), permissions.acl->size(), 0) == 0)
    {
        return;
    }
    if (!cannotBeKept(errno))
    {
        throw OstrelRuntimeException("Could not set the access list for", what, ":", std::strerror(errno));
    }
    if (::fchmod(fd, permissions.modeWithoutAcl) != 0)
    {
        throw OstrelRuntimeException("Could not set permissions for", what, ":", std::strerror(errno));
    }
}
} // namespace ostrel::utils
