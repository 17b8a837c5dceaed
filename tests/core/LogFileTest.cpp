#include "core/Exceptions.h"
#include "core/LogFile.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
using ostrel::utils::LogFile;
using ostrel::utils::exception::OstrelRuntimeException;

std::string read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A log within its limit grows at its end; one that would pass it keeps its
// newest whole lines that leave room for the new ones, and the new lines
// always stay whole.
TEST(LogFileTest, KeepsTheNewestLinesWithinTheLimit)
{
    struct Case
    {
        const char* name;
        const char* before; // nullptr: no log yet
        uint64_t limit;
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        {"a new log", nullptr, 100, "new\n", "new\n"},
        {"room left", "one\ntwo\n", 100, "new\n", "one\ntwo\nnew\n"},
        {"exactly the limit", "one\ntwo\n", 12, "new\n", "one\ntwo\nnew\n"},
        {"the oldest line goes", "one\ntwo\n", 11, "new\n", "two\nnew\n"},
        {"a line cut by the limit goes whole", "first line\nsecond\nthird\n", 20, "new\n", "second\nthird\nnew\n"},
        {"the room ends on a break", "aaaa\nbbbb\ncccc\n", 14, "new\n", "bbbb\ncccc\nnew\n"},
        {"a whole line one byte too long goes", "aaaa\nbbbb\ncccc\n", 13, "new\n", "cccc\nnew\n"},
        {"only the new lines fit", "one\ntwo\n", 4, "new\n", "new\n"},
        {"new lines beyond the limit stay whole", "one\ntwo\n", 5, "line 1\nline 2\n", "line 1\nline 2\n"},
        {"a last line without its break", "one\ntwo", 12, "new\n", "one\ntwo\nnew\n"},
        {"a log made by hand", "", 100, "new\n", "new\n"},
        {"a cut last line keeps a break", "one\ntwo", 11, "new\n", "two\nnew\n"},
    };
    for (const Case& c : cases)
    {
        ostrel::test::StorageTempDir folder;
        const std::string path = folder.file("ostrel.log");
        if (c.before)
            write(path, c.before);
        LogFile::append(path, c.text, c.limit);
        EXPECT_EQ(read(path), c.after) << c.name;
        struct stat status
        {
        };
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << c.name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << c.name;
        EXPECT_EQ(status.st_mode & 07777, 0600u) << c.name;
        // Nothing else stays beside the log.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << c.name;
    }
}

// A symbolic link or a pipe in the log's place is never written through.
TEST(LogFileTest, RefusesWhatIsNotARegularFile)
{
    ostrel::test::StorageTempDir folder;
    const std::string target = folder.file("target");
    write(target, "kept\n");
    const std::string link = folder.file("link.log");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_THROW(LogFile::append(link, "new\n", 100), OstrelRuntimeException);
    EXPECT_THROW(LogFile::append(link, "new\n", 3), OstrelRuntimeException);
    EXPECT_EQ(read(target), "kept\n");

    const std::string pipe = folder.file("pipe.log");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THROW(LogFile::append(pipe, "new\n", 100), OstrelRuntimeException);
}

// A log that cannot be written is reported, never passed over in silence.
TEST(LogFileTest, ReportsALogThatCannotBeWritten)
{
    ostrel::test::StorageTempDir folder;
    EXPECT_THROW(LogFile::append(folder.file("missing/ostrel.log"), "new\n", 100), OstrelRuntimeException);
}
} // namespace
