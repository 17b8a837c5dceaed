#include "actions/SaveLock.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using action::SaveLock;
using namespace std::chrono_literals;

// A wait that gives up at once, asked nothing.
SaveLock::Wait briefly()
{
    return {50ms, {}, [] { return false; }};
}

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

    // An older run's lock on the file path holds now: older builds lock the
    // file the name holds, and nothing else.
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

// While one save holds the lock, another waits, says so once, and gives up
// when its time is up or when it is interrupted, leaving the lock to its
// holder; once the holder lets go, it has the lock, and a third waits in
// turn. Nothing of the lock is left beside the name afterwards. (The name
// holds no file: only the lock's own file is locked.)
TEST_F(SaveLockTest, AWaitForAnotherSaveEnds)
{
    const std::string fresh = folder + "/new.txt";
    auto holding = std::make_unique<SaveLock>();
    ASSERT_EQ(holding->take(fresh, briefly()), SaveLock::Outcome::LOCKED);

    SaveLock waiting;
    int begun = 0;
    EXPECT_EQ(waiting.take(fresh, {50ms, [&] { ++begun; }, [] { return false; }}), SaveLock::Outcome::TIMED_OUT);
    EXPECT_EQ(begun, 1);
    int asked = 0;
    EXPECT_EQ(waiting.take(fresh, {60s, {}, [&] { return ++asked == 3; }}), SaveLock::Outcome::INTERRUPTED);
    EXPECT_EQ(asked, 3);
    SaveLock third;
    EXPECT_EQ(third.take(fresh, briefly()), SaveLock::Outcome::TIMED_OUT);

    holding.reset();
    EXPECT_EQ(waiting.take(fresh, briefly()), SaveLock::Outcome::LOCKED);
    EXPECT_EQ(third.take(fresh, briefly()), SaveLock::Outcome::TIMED_OUT);
    waiting.release();
    EXPECT_EQ(third.take(fresh, briefly()), SaveLock::Outcome::LOCKED);
    third.release();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Saves of one name that try for the lock at full speed, so that one's
// lock file goes while another is opening it: a save finds the lock held
// by another or takes it, never nothing to lock, and never two hold it at
// once. (The name holds no file: the lock file is all there is to lock.)
TEST_F(SaveLockTest, SavesInQuickSuccessionAlwaysFindTheLock)
{
    const std::string fresh = folder + "/new.txt";
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> unlocked{0};
    const auto save = [&] {
        for (int i = 0; i < 10000; ++i)
        {
            SaveLock lock;
            const SaveLock::Outcome outcome = lock.take(fresh, {0ms, {}, [] { return false; }});
            if (outcome == SaveLock::Outcome::NOTHING_TO_LOCK)
            {
                ++unlocked;
            }
            if (outcome != SaveLock::Outcome::LOCKED)
            {
                continue;
            }
            if (++holders != 1)
            {
                ++overlaps;
            }
            --holders;
        }
    };
    std::thread other(save);
    save();
    other.join();
    EXPECT_EQ(unlocked, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_FALSE(std::filesystem::exists(SaveLock::fileOf(fresh)));
}

// A hang-up or SIGTERM, blocked outside the wait for a key, gets through
// during the pauses of a wait, so that the run it ends does not wait on.
TEST_F(SaveLockTest, SigtermGetsThroughAWait)
{
    static std::atomic<bool> terminated{false};
    terminated = false;
    struct sigaction recording
    {
    };
    recording.sa_handler = [](int) { terminated = true; };
    sigemptyset(&recording.sa_mask);
    struct sigaction before
    {
    };
    ASSERT_EQ(::sigaction(SIGTERM, &recording, &before), 0);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &mask), 0);

    SaveLock holding;
    ASSERT_EQ(holding.take(name, briefly()), SaveLock::Outcome::LOCKED);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
    SaveLock waiting;
    EXPECT_EQ(waiting.take(name, {60s, {}, [] { return terminated.load(); }}), SaveLock::Outcome::INTERRUPTED);

    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGTERM, &before, nullptr);
}

// Every save of a name takes the same lock whatever the name holds: a file
// its user may neither read nor write, nothing, a FIFO (never opened: the
// open would wait for a writer), a link (what it points to is not locked).
TEST_F(SaveLockTest, EveryNameTakesTheLockWhateverItHolds)
{
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(name.c_str(), (folder + "/link").c_str()), 0);
    writeFile(folder + "/closed", "old\n");
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder + "/closed").c_str(), 0), 0);
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::chown((folder + "/closed").c_str(), NOBODY, NOBODY), 0);
    }
    for (const std::string entry : {"closed", "missing", "fifo", "link"})
    {
        SCOPED_TRACE(entry);
        const std::string path = folder + "/" + entry;
        // As an ordinary user, to whom a file of mode 0000 is closed.
        const int status = runInChild(
            [&] {
                SaveLock first;
                SaveLock second;
                return first.take(path, briefly()) == SaveLock::Outcome::LOCKED &&
                               second.take(path, briefly()) == SaveLock::Outcome::TIMED_OUT
                           ? 0
                           : 1;
            },
            ::geteuid() == 0);
        EXPECT_EQ(status, 0);
    }
}

// An older run locks only the file the name holds: that lock is waited for
// too, and once granted it is held on the file the name holds by then
// (the older run renamed its file over the name meanwhile).
TEST_F(SaveLockTest, AnOlderRunsLockOnTheFileIsWaitedFor)
{
    const int other = holdLock(name);
    SaveLock waiting;
    EXPECT_EQ(waiting.take(name, briefly()), SaveLock::Outcome::TIMED_OUT);

    const std::string renamed = folder + "/.f.txt.oxl";
    writeFile(renamed, "new\n");
    bool done = false;
    EXPECT_EQ(waiting.take(name, {60s, {},
                                  [&] {
                                      if (!done)
                                      {
                                          done = std::rename(renamed.c_str(), name.c_str()) == 0;
                                          ::flock(other, LOCK_UN);
                                      }
                                      return false;
                                  }}),
              SaveLock::Outcome::LOCKED);
    EXPECT_TRUE(done);
    EXPECT_TRUE(lockedElsewhere(name));
}

// A run that ends while it holds the lock (killed: no destructor runs)
// leaves behind which file it was about to put under the name; the next
// save that takes the lock, waiting or not, learns it, and the lock's file
// goes with that save's release.
TEST_F(SaveLockTest, WhatARunEndedWhileHoldingTheLockRecordedIsFound)
{
    const std::string written = folder + "/.f.txt.oxl";
    writeFile(written, "new\n");
    struct stat file
    {
    };
    ASSERT_EQ(::stat(written.c_str(), &file), 0);
    const auto endWhileHolding = [&] {
        return runInChild([&] {
            SaveLock lock;
            if (lock.take(name, briefly()) != SaveLock::Outcome::LOCKED)
            {
                return 1;
            }
            lock.record(::open(written.c_str(), O_RDONLY), 4);
            std::_Exit(0);
            return 0;
        });
    };
    for (const bool waiting : {true, false})
    {
        SCOPED_TRACE(waiting);
        ASSERT_EQ(endWhileHolding(), 0);
        SaveLock next;
        ASSERT_TRUE(waiting ? next.take(name, briefly()) == SaveLock::Outcome::LOCKED : next.takeIfFree(name));
        ASSERT_TRUE(next.abandoned().has_value());
        EXPECT_EQ(next.abandoned()->st_dev, file.st_dev);
        EXPECT_EQ(next.abandoned()->st_ino, file.st_ino);
        EXPECT_EQ(next.abandoned()->st_size, 4);
        next.release();
        EXPECT_FALSE(std::filesystem::exists(SaveLock::fileOf(name)));
    }
    SaveLock none;
    EXPECT_FALSE(none.takeIfFree(name));
    EXPECT_FALSE(std::filesystem::exists(SaveLock::fileOf(name)));
}

// A file of the user's own under the lock file's name serves as the lock,
// but is never written or removed.
TEST_F(SaveLockTest, AUsersFileUnderTheLockFilesNameIsLeftAsItIs)
{
    const std::string users = SaveLock::fileOf(name);
    writeFile(users, "mine\n");
    SaveLock lock;
    ASSERT_EQ(lock.take(name, briefly()), SaveLock::Outcome::LOCKED);
    const int fd = ::open(name.c_str(), O_RDONLY);
    lock.record(fd, 4);
    ::close(fd);
    EXPECT_FALSE(lock.abandoned().has_value());
    SaveLock other;
    EXPECT_EQ(other.take(name, briefly()), SaveLock::Outcome::TIMED_OUT);
    lock.release();
    EXPECT_EQ(readFile(users), "mine\n");
}

// The lock file's name fits the folder's limit on the length of a name,
// and is never the name's own.
TEST_F(SaveLockTest, TheLockFilesNameFitsAndIsNeverTheNamesOwn)
{
    for (const std::string& base :
         {std::string(255, 'm'), std::string(246, '.') + ".oxl.lock", std::string(250, '.') + "lock"})
    {
        SCOPED_TRACE(base);
        const std::string path = folder + "/" + base;
        const std::string lockFile = SaveLock::fileOf(path);
        EXPECT_NE(lockFile, path);
        EXPECT_LE(lockFile.size() - folder.size() - 1, static_cast<std::size_t>(NAME_MAX));
        writeFile(path, "old\n");
        SaveLock lock;
        EXPECT_EQ(lock.take(path, briefly()), SaveLock::Outcome::LOCKED);
        lock.release();
        EXPECT_EQ(readFile(path), "old\n");
    }
}
} // namespace
} // namespace ostrel::test
