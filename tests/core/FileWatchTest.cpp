#include "core/FileWatch.h"

#include "tests/core/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using ostrel::test::TempDir;
using ostrel::utils::FileWatch;

namespace
{
void write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Whether the watch's descriptor is readable now: events wait.
bool readable(const FileWatch& watch)
{
    pollfd waited{watch.getDescriptor(), POLLIN, 0};
    return ::poll(&waited, 1, 0) == 1 && (waited.revents & POLLIN) != 0;
}
} // namespace

// The ways another program changes a file wake the watch and concern the
// file, through any of its names; other files of its folder made or removed
// wake it without concerning it, and written they do not wake it at all.
TEST(FileWatchTest, EventsOfTheFileAndItsNameConcernIt)
{
    struct Case
    {
        const char* name;
        void (*change)(const std::string& folder);
        bool wakes;
        bool concerns;
    };
    const std::vector<Case> cases{
        {"appended", [](const std::string& folder) { std::ofstream(folder + "/doc.txt", std::ios::app) << "tail\n"; },
         true, true},
        {"rewritten in place", [](const std::string& folder) { write(folder + "/doc.txt", "new\n"); }, true, true},
        {"written through a hard link in another folder",
         [](const std::string& folder) { std::ofstream(folder + "/sub/link.txt", std::ios::app) << "tail\n"; }, true,
         true},
        {"another file renamed over it",
         [](const std::string& folder) {
             write(folder + "/doc.txt.new", "other\n");
             std::filesystem::rename(folder + "/doc.txt.new", folder + "/doc.txt");
         },
         true, true},
        {"deleted", [](const std::string& folder) { std::filesystem::remove(folder + "/doc.txt"); }, true, true},
        {"another file of the folder made", [](const std::string& folder) { write(folder + "/other.txt", "x"); },
         true, false},
        {"another file of the folder written",
         [](const std::string& folder) { std::ofstream(folder + "/written.txt", std::ios::app) << "x"; }, false,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        write(folder.path + "/doc.txt", "text\n");
        write(folder.path + "/written.txt", "");
        std::filesystem::create_directory(folder.path + "/sub");
        std::filesystem::create_hard_link(folder.path + "/doc.txt", folder.path + "/sub/link.txt");
        FileWatch watch;
        watch.follow(folder.path + "/doc.txt");
        ASSERT_GE(watch.getDescriptor(), 0);
        EXPECT_FALSE(readable(watch));
        EXPECT_FALSE(watch.takeEvents());

        c.change(folder.path);
        EXPECT_EQ(readable(watch), c.wakes);
        EXPECT_EQ(watch.takeEvents(), c.concerns);
        // Every event was taken.
        EXPECT_FALSE(readable(watch));
    }
}

// The file held open is watched wherever its name went, whether the name
// went to another file after the watch began or before: renamed away from
// the name and written there, it concerns the watch.
TEST(FileWatchTest, TheFileHeldIsWatchedAfterItsNameWentToAnother)
{
    for (const bool beforeTheWatch : {false, true})
    {
        SCOPED_TRACE(beforeTheWatch ? "the name went to another before the watch" : "after the watch began");
        TempDir folder;
        const std::string path = folder.path + "/doc.txt";
        write(path, "text\n");
        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        FileWatch watch;
        if (!beforeTheWatch)
        {
            watch.follow(path, held);
        }
        std::filesystem::rename(path, folder.path + "/away.txt");
        write(path, "another\n");
        // The new file under the name concerns a watch that was on.
        EXPECT_EQ(watch.takeEvents(), !beforeTheWatch);
        watch.follow(path, held);
        watch.takeEvents();
        std::ofstream(folder.path + "/away.txt", std::ios::app) << "tail\n";
        EXPECT_TRUE(readable(watch));
        EXPECT_TRUE(watch.takeEvents());
        ::close(held);
    }
}

// A pause holds the events back: the descriptor wakes once it has passed,
// and the events of the pause are taken then.
TEST(FileWatchTest, APauseHoldsTheEventsBackUntilItEnds)
{
    TempDir folder;
    const std::string path = folder.path + "/doc.txt";
    write(path, "text\n");
    FileWatch watch;
    watch.follow(path);
    watch.pause(std::chrono::milliseconds(200));
    std::ofstream(path, std::ios::app) << "tail\n";
    EXPECT_FALSE(readable(watch));
    EXPECT_FALSE(watch.takeEvents());
    pollfd waited{watch.getDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&waited, 1, 5000), 1);
    EXPECT_TRUE(watch.takeEvents());
    EXPECT_FALSE(readable(watch));
}

// Other files of the folder coming and going hold the watch back for a
// while; a change of the file meanwhile is taken once that is over.
TEST(FileWatchTest, OtherNamesHoldTheWatchBackWithoutLosingTheFilesEvents)
{
    TempDir folder;
    const std::string path = folder.path + "/doc.txt";
    write(path, "text\n");
    FileWatch watch;
    watch.follow(path);
    for (int i = 0; i < 1000; ++i)
    {
        write(folder.path + "/other.txt", "x");
        std::filesystem::remove(folder.path + "/other.txt");
    }
    EXPECT_FALSE(watch.takeEvents());
    std::ofstream(path, std::ios::app) << "tail\n";
    pollfd waited{watch.getDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&waited, 1, 5000), 1);
    EXPECT_TRUE(watch.takeEvents());
}

// Following another file moves the watch to its folder.
TEST(FileWatchTest, FollowsTheFileNamedLast)
{
    TempDir first;
    TempDir second;
    write(first.path + "/a.txt", "a\n");
    write(second.path + "/b.txt", "b\n");
    FileWatch watch;
    watch.follow(first.path + "/a.txt");
    watch.follow(second.path + "/b.txt");
    // The end of the first watch is no change of the file.
    EXPECT_FALSE(watch.takeEvents());

    write(first.path + "/a.txt", "changed\n");
    EXPECT_FALSE(readable(watch));
    write(second.path + "/b.txt", "changed\n");
    EXPECT_TRUE(watch.takeEvents());
}

// A folder that cannot be watched leaves no descriptor to wait for: the
// caller looks at the file itself now and then.
TEST(FileWatchTest, NoWatchWithoutItsFolder)
{
    TempDir folder;
    FileWatch watch;
    watch.follow(folder.path + "/missing/doc.txt");
    EXPECT_EQ(watch.getDescriptor(), -1);
    EXPECT_FALSE(watch.takeEvents());
}
