#include "core/FileAttributes.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
using ostrel::utils::FileAttributes;

// An access control list as the kernel keeps it: version 2, then per entry
// tag, permissions and id, little endian.
struct Entry
{
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};
constexpr uint16_t USER_OBJ = 0x01, USER = 0x02, GROUP_OBJ = 0x04, MASK = 0x10, OTHER = 0x20;
constexpr uint32_t NO_ID = 0xFFFFFFFF;

std::string aclOf(const std::vector<Entry>& entries)
{
    std::string bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
        {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put(2, 4);
    for (const Entry& e : entries)
    {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

struct stat withMode(mode_t mode, uid_t uid = 0)
{
    struct stat status
    {
    };
    status.st_mode = S_IFREG | mode;
    status.st_uid = uid;
    return status;
}

// The permissions a new file gets never let anyone do more than with the
// file it replaces: the owner's bits follow the process where the owner
// cannot be kept, another group gets what every other user had, and the
// set-id bits go with the owner and group they stood for.
TEST(FileAttributesTest, PermissionsNeverWidenAccess)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        bool ownerKept;
        bool groupKept;
        unsigned access;
        mode_t expected;
    };
    const Case cases[] = {
        {"all kept", 0640, true, true, 06, 0640},
        {"another owner, the group kept", 0664, false, true, 06, 0664},
        {"another owner who could only write", 0622, false, true, 02, 0222},
        {"another group", 0664, true, false, 06, 0644},
        {"another group of a file others may not read", 0660, true, false, 06, 0600},
        {"set-id bits go with owner and group", 06755, false, false, 07, 0755},
        {"set-group-id stays with its group", 02755, true, true, 07, 02755},
        {"sticky stays", 01644, true, true, 06, 01644},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto permissions = FileAttributes::permissionsFor(withMode(c.mode), std::nullopt, c.ownerKept,
                                                                c.groupKept, c.access);
        EXPECT_EQ(permissions.mode, c.expected);
        EXPECT_EQ(permissions.modeWithoutAcl, c.expected);
        EXPECT_FALSE(permissions.acl.has_value());
    }
}

// With an access list the group bits of the mode are its mask: 0640 with
// user:nobody:rw- shows as 0660. The list is kept; without it the group
// gets its own entry's bits, never the mask's.
TEST(FileAttributesTest, AccessListKeepsNamedEntriesAndNarrowsTheOthers)
{
    const std::string acl = aclOf({{USER_OBJ, 06, NO_ID},
                                   {USER, 06, 65534},
                                   {GROUP_OBJ, 04, NO_ID},
                                   {MASK, 06, NO_ID},
                                   {OTHER, 00, NO_ID}});
    const auto kept = FileAttributes::permissionsFor(withMode(0660), acl, true, true, 06);
    EXPECT_EQ(kept.mode, 0660U);
    EXPECT_EQ(kept.acl, acl);
    EXPECT_EQ(kept.modeWithoutAcl, 0640U);

    // Another group gets what others had (nothing); the named user keeps rw.
    const auto otherGroup = FileAttributes::permissionsFor(withMode(0660), acl, true, false, 06);
    EXPECT_EQ(otherGroup.mode, 0660U);
    EXPECT_EQ(otherGroup.acl, aclOf({{USER_OBJ, 06, NO_ID},
                                     {USER, 06, 65534},
                                     {GROUP_OBJ, 00, NO_ID},
                                     {MASK, 06, NO_ID},
                                     {OTHER, 00, NO_ID}}));
    EXPECT_EQ(otherGroup.modeWithoutAcl, 0600U);

    // The owner, no longer owning it, gets no more through an entry of its
    // own than it had as the owner.
    const std::string ownEntry = aclOf({{USER_OBJ, 04, NO_ID},
                                        {USER, 06, 1000},
                                        {GROUP_OBJ, 06, NO_ID},
                                        {MASK, 06, NO_ID},
                                        {OTHER, 00, NO_ID}});
    const auto anotherOwner = FileAttributes::permissionsFor(withMode(0460, 1000), ownEntry, false, true, 06);
    EXPECT_EQ(anotherOwner.acl, aclOf({{USER_OBJ, 06, NO_ID},
                                       {USER, 04, 1000},
                                       {GROUP_OBJ, 06, NO_ID},
                                       {MASK, 06, NO_ID},
                                       {OTHER, 00, NO_ID}}));
}

class FileAttributesFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-attributes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        original = folder + "/f.txt";
        ostrel::test::writeFile(original, "old\n");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    struct stat statusOf(const std::string& path)
    {
        struct stat status
        {
        };
        ::stat(path.c_str(), &status);
        return status;
    }

    std::string folder;
    std::string original;
};

// Root gives the new file everything: owner, group, mode, access list and
// extended attributes.
TEST_F(FileAttributesFilesTest, RootKeepsEverything)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const std::string acl = aclOf({{USER_OBJ, 06, NO_ID},
                                   {USER, 06, 65534},
                                   {GROUP_OBJ, 04, NO_ID},
                                   {MASK, 06, NO_ID},
                                   {OTHER, 00, NO_ID}});
    ASSERT_EQ(::chown(original.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(original.c_str(), 0640), 0);
    if (::setxattr(original.c_str(), "user.x", "1", 1, 0) != 0 ||
        ::setxattr(original.c_str(), FileAttributes::ACL_ATTRIBUTE, acl.data(), acl.size(), 0) != 0)
    {
        GTEST_SKIP() << "no extended attributes or access lists on " << folder;
    }
    const auto attributes = FileAttributes::of(original);
    ASSERT_TRUE(attributes.has_value());
    const std::string fresh = folder + "/new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);

    attributes->applyTo(fd, fresh);
    ::close(fd);

    const struct stat status = statusOf(fresh);
    EXPECT_EQ(status.st_uid, 65534U);
    EXPECT_EQ(status.st_gid, 65534U);
    EXPECT_EQ(status.st_mode & 07777, 0660U);
    char value[16] = {};
    EXPECT_EQ(::getxattr(fresh.c_str(), "user.x", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), "1");
    std::string list(64, '\0');
    const ssize_t size = ::getxattr(fresh.c_str(), FileAttributes::ACL_ATTRIBUTE, list.data(), list.size());
    ASSERT_GT(size, 0);
    list.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(list, acl);
}

// An ordinary user in the file's group keeps the group although the owner
// cannot be kept (setting both at once fails as a whole), and the file is
// no more open than before: root:staff 0664 becomes nobody:staff 0664.
TEST_F(FileAttributesFilesTest, OrdinaryUserKeepsTheGroupItMayGive)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "only root can run a process as another user here";
    }
    const group* staff = ::getgrnam("staff");
    if (staff == nullptr)
    {
        GTEST_SKIP() << "no group staff on this machine";
    }
    const gid_t staffId = staff->gr_gid;
    ASSERT_EQ(::chown(original.c_str(), 0, staffId), 0);
    ASSERT_EQ(::chmod(original.c_str(), 0664), 0);
    const std::string fresh = folder + "/new";

    const int status = ostrel::test::runInChild(
        [&] {
            const auto attributes = FileAttributes::of(original);
            const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (!attributes || fd < 0)
            {
                return 1;
            }
            attributes->applyTo(fd, fresh);
            return ::close(fd) == 0 ? 0 : 1;
        },
        true, {staffId});
    ASSERT_EQ(status, 0) << "101: applyTo threw, 100: could not become nobody";

    const struct stat given = statusOf(fresh);
    EXPECT_EQ(given.st_uid, ostrel::test::NOBODY);
    EXPECT_EQ(given.st_gid, staffId);
    EXPECT_EQ(given.st_mode & 07777, 0664U);
}
} // namespace
