#include "actions/SaveLock.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace ostrel::test
{
namespace
{
using action::SaveLock;
using namespace std::chrono_literals;

class SaveLockTest : public ::testing::Test
{
protected:
    void SetUp() override { writeFile(name, "old\n"); }
    void TearDown() override
    {
        for (const int fd : holders)
        {
            ::close(fd);
        }
    }

    // Another save's lock on the file path holds now.
    int holdLock(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        holders.push_back(fd);
        return fd;
    }
    static bool lockedElsewhere(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return locked;
    }

    StorageTempDir dir;
    const std::string folder = dir.path;
    const std::string name = dir.file("f.txt");
    std::vector<int> holders;
};

// While one save holds the lock, another waits: until its time is up, or
// until it is interrupted; once it has the lock, the first waits in turn.
TEST_F(SaveLockTest, AWaitForAnotherSaveEnds)
{
    holdLock(name);
    SaveLock waiting;
    EXPECT_EQ(waiting.take(name, 50ms, [] { return false; }), SaveLock::Outcome::TIMED_OUT);
    int asked = 0;
    EXPECT_EQ(waiting.take(name, 60s, [&] { return ++asked == 3; }), SaveLock::Outcome::INTERRUPTED);
    EXPECT_EQ(asked, 3);

    ::close(holders.back());
    holders.clear();
    SaveLock taken;
    EXPECT_EQ(taken.take(name, 50ms, [] { return false; }), SaveLock::Outcome::LOCKED);
    EXPECT_TRUE(lockedElsewhere(name));
    taken.release();
    EXPECT_FALSE(lockedElsewhere(name));
}

// The save that held the lock renamed its file over the name while this
// one waited: the lock is taken on the file the name holds now, which the
// next save waits for.
TEST_F(SaveLockTest, TheFileUnderTheNameOnceGrantedIsLocked)
{
    const int other = holdLock(name);
    const std::string renamed = folder + "/.f.txt.oxl";
    writeFile(renamed, "new\n");
    bool done = false;
    SaveLock waiting;
    EXPECT_EQ(waiting.take(name, 60s,
                           [&] {
                               if (!done)
                               {
                                   done = std::rename(renamed.c_str(), name.c_str()) == 0;
                                   ::flock(other, LOCK_UN);
                               }
                               return false;
                           }),
              SaveLock::Outcome::LOCKED);
    EXPECT_TRUE(done);
    EXPECT_TRUE(lockedElsewhere(name));
}

// Nothing to lock where the name holds no regular file.
TEST_F(SaveLockTest, ANameWithoutAFileGetsNoLock)
{
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(name.c_str(), (folder + "/link").c_str()), 0);
    for (const std::string entry : {"missing", "fifo", "link"})
    {
        SCOPED_TRACE(entry);
        SaveLock lock;
        EXPECT_EQ(lock.take(folder + "/" + entry, 50ms, [] { return false; }), SaveLock::Outcome::NOTHING_TO_LOCK);
    }
    EXPECT_FALSE(lockedElsewhere(name));
}
} // namespace
} // namespace ostrel::test
