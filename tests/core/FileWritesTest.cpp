#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using ostrel::utils::FileWrites;
using ostrel::utils::exception::OstrelRuntimeException;

// A write that the disk refuses is reported with what was written and the
// system's reason, never taken as done.
TEST(FileWritesTest, WriteAllReportsAFullDisk)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    const std::vector<char> bytes(1000, 'x');
    try
    {
        FileWrites::writeAll(fd, bytes.data(), bytes.size(), "the thing");
        ADD_FAILURE() << "a write to a full device passed";
    }
    catch (const OstrelRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()), "Could not write the thing : No space left on device ");
    }
    ::close(fd);
}

// A folder is synced, or the failure reported; only a folder that cannot
// be synced at all (its file system syncs no folders) passes without it.
TEST(FileWritesTest, SyncFolderReportsWhatCannotBeSynced)
{
    char pattern[] = "/tmp/ostrel-sync-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/file";
    ASSERT_EQ(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    struct Case
    {
        std::string folder;
        bool throws;
    };
    const Case cases[] = {
        {folder, false},
        {"/proc", false}, // no folder sync there: EINVAL
        {folder + "/missing", true},
        {file, true},
    };
    for (const Case& c : cases)
    {
        bool threw = false;
        try
        {
            FileWrites::syncFolder(c.folder);
        }
        catch (const OstrelRuntimeException& error)
        {
            threw = true;
            EXPECT_EQ(std::string(error.what()).rfind("Could not sync " + c.folder + " : ", 0), 0u) << error.what();
        }
        EXPECT_EQ(threw, c.throws) << c.folder;
    }
    std::filesystem::remove_all(folder);
}

// A folder the user may write but not read cannot be opened to be synced:
// no failure, as the rename into it was allowed. Run as nobody.
TEST(FileWritesTest, SyncFolderPassesAFolderThatCannotBeRead)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "only root can run a process as another user here";
    }
    char pattern[] = "/tmp/ostrel-sync-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
    const int status = ostrel::test::runInChild(
        [&] {
            FileWrites::syncFolder(folder);
            return 0;
        },
        true);
    EXPECT_EQ(status, 0) << "101: the sync threw, 100: could not become nobody";
    std::filesystem::remove_all(folder);
}
} // namespace
