#include "core/FileWatch.h"

#include "tests/core/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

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
// file; changes of other files in its folder wake it without concerning it.
TEST(FileWatchTest, EventsOfTheNameConcernIt)
{
    struct Case
    {
        const char* name;
        void (*change)(const std::string& folder);
        bool concerns;
    };
    const std::vector<Case> cases{
        {"appended", [](const std::string& folder) { std::ofstream(folder + "/doc.txt", std::ios::app) << "tail\n"; },
         true},
        {"rewritten in place", [](const std::string& folder) { write(folder + "/doc.txt", "new\n"); }, true},
        {"another file renamed over it",
         [](const std::string& folder) {
             write(folder + "/doc.txt.new", "other\n");
             std::filesystem::rename(folder + "/doc.txt.new", folder + "/doc.txt");
         },
         true},
        {"deleted", [](const std::string& folder) { std::filesystem::remove(folder + "/doc.txt"); }, true},
        {"another file of the folder written", [](const std::string& folder) { write(folder + "/other.txt", "x"); },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        write(folder.path + "/doc.txt", "text\n");
        FileWatch watch;
        watch.follow(folder.path + "/doc.txt");
        ASSERT_GE(watch.getDescriptor(), 0);
        EXPECT_FALSE(readable(watch));
        EXPECT_FALSE(watch.takeEvents());

        c.change(folder.path);
        EXPECT_TRUE(readable(watch));
        EXPECT_EQ(watch.takeEvents(), c.concerns);
        // Every event was taken.
        EXPECT_FALSE(readable(watch));
    }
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
