#include "core/Exceptions.h"
#include "core/SessionLock.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace
{
using ostrel::utils::SessionLock;
using ostrel::utils::exception::OstrelRuntimeException;
namespace fs = std::filesystem;

const std::string ID = "00112233445566778899aabbccddeeff";

TEST(SessionLockTest, ASessionIsHeldByOneRunAtATime)
{
    ostrel::test::StorageTempDir store;
    const std::string storage = store.path + "/";
    {
        auto held = SessionLock::acquire(storage, ID);
        struct stat status
        {
        };
        ASSERT_EQ(::lstat((storage + ID).c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);

        // Another run (a process of its own) is refused, naming the session.
        const int status2 = ostrel::test::runInChild([&] {
            try
            {
                SessionLock::acquire(storage, ID);
                return 1;
            }
            catch (const OstrelRuntimeException& error)
            {
                return std::string(error.what()) == "Session " + ID + " is in use by another run of the editor "
                           ? 0
                           : 2;
            }
        });
        EXPECT_EQ(status2, 0);
        // Another session is free.
        EXPECT_NO_THROW(SessionLock::acquire(storage, "ffeeddccbbaa99887766554433221100"));
    }
    // Released with the lock, and at the death of a run that never let go.
    EXPECT_EQ(ostrel::test::runInChild([&] {
                  SessionLock::acquire(storage, ID).release();
                  return 0;
              }),
              0);
    EXPECT_NO_THROW(SessionLock::acquire(storage, ID));
    // A session folder removed and made again while it was free.
    fs::remove(storage + ID);
    EXPECT_NO_THROW(SessionLock::acquire(storage, ID));
}

// A session folder that holds nothing goes with its lock (a run refused
// at start leaves no folder behind); one that holds a stash stays.
TEST(SessionLockTest, AnEmptySessionFolderGoesWithItsLock)
{
    ostrel::test::StorageTempDir store;
    const std::string storage = store.path + "/";
    SessionLock::acquire(storage, ID).reset();
    EXPECT_FALSE(fs::exists(storage + ID));

    {
        auto held = SessionLock::acquire(storage, ID);
        std::ofstream(storage + ID + "/_m.oxl") << "list";
    }
    EXPECT_TRUE(fs::exists(storage + ID + "/_m.oxl"));
}

TEST(SessionLockTest, ALinkInPlaceOfTheSessionFolderIsRefused)
{
    ostrel::test::StorageTempDir store;
    ostrel::test::StorageTempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path, store.path + "/" + ID);
    EXPECT_THROW(SessionLock::acquire(store.path + "/", ID), OstrelRuntimeException);
}
} // namespace
