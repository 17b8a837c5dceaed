#include "document/FileStorage.h"
#include "document/FileStorageFactory.h"

#include "core/Exceptions.h"

#include "tests/document/StorageTestSupport.h"
#include "tests/support/ProcessIo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using ostrel::test::readFile;
using ostrel::test::runInChild;
using ostrel::test::StorageEnvironment;
using ostrel::test::StorageTempDir;
using ostrel::test::writeFile;
using ostrel::utils::exception::OstrelFileNotExistException;
using ostrel::utils::exception::OstrelInvalidArgumentException;
using ostrel::utils::exception::OstrelPermissionsException;
using ostrel::utils::exception::OstrelRuntimeException;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::FileStorage;
using ostrel::utils::storage::FileStorageFactory;

namespace
{
// Bytes this process has read through read(2) and the like, as the kernel
// counts them (pages of a sparse file read as zeros count too).
uint64_t bytesReadByProcess() { return ostrel::test::processIoCount("rchar:"); }

template <typename Exception, typename Body>
std::string messageOf(Body body)
{
    try
    {
        body();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    catch (const std::exception& e)
    {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

std::shared_ptr<AbstractStorage> open(const std::string& path)
{
    return FileStorageFactory().getStorageWithUtf8Check(path);
}

// A storage written through: a document is only read, so a file of the
// change store.
std::shared_ptr<AbstractStorage> openWritable(const std::string& path)
{
    return std::make_shared<FileStorage>(path, false);
}

void moveModificationTimeForward(const std::string& path)
{
    const auto t = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, t + std::chrono::seconds(5));
}

class FileStorageTest : public ::testing::Test
{
protected:
    StorageEnvironment environment;
    StorageTempDir dir;
};
} // namespace

TEST_F(FileStorageTest, OpeningAMissingFileCreatesItEmpty)
{
    const std::string path = dir.file("new.txt");
    auto s = open(path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(s->getSize(), 0U);
    EXPECT_TRUE(s->wasFileCreated());
    EXPECT_FALSE(s->isValidOstrelStorage());
    EXPECT_EQ(s->getName(), path);
    EXPECT_EQ(s->getPath(), path);
    EXPECT_EQ(s->getAbsolutePath(), path);

    writeFile(dir.file("old.txt"), "abc");
    EXPECT_FALSE(open(dir.file("old.txt"))->wasFileCreated());
}

TEST_F(FileStorageTest, FilesThatCannotBeOpenedGiveTheirMessages)
{
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("sub"));

    EXPECT_EQ(messageOf<OstrelInvalidArgumentException>([&] { open(dir.path); }),
              "Could not read file : " + dir.path + " is a directory. ");
    EXPECT_EQ(messageOf<OstrelInvalidArgumentException>([&] { open(dir.file("sub/../sub")); }),
              "Could not read file : " + dir.file("sub") + " is a directory. ");
    EXPECT_EQ(messageOf<OstrelInvalidArgumentException>([&] { open(fifo); }),
              "Could not read : " + fifo + " is not a regular file. ");
    EXPECT_EQ(messageOf<OstrelInvalidArgumentException>([&] { open("/dev/null"); }),
              "Could not read : /dev/null is not a regular file. ");
    EXPECT_EQ(messageOf<OstrelRuntimeException>([&] { open(dir.file("missing/file")); }),
              "Path is invalid : " + dir.file("missing/file") + " ");
}

TEST_F(FileStorageTest, FileWithoutReadPermissionIsRefused)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to run the check as another user";
    }
    const std::string secret = dir.file("secret");
    writeFile(secret, "hidden");
    chmod(secret.c_str(), 0200);
    chmod(dir.path.c_str(), 0755);
    const std::string expected = "You don't have permissions to open : " + secret + " ";
    const int status = runInChild(
        [&] {
            const std::string message = messageOf<OstrelPermissionsException>([&] { open(secret); });
            return message == expected ? 0 : 1;
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(FileStorageTest, ReadOnlyFileReadsAndReportsEveryWrite)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to run the check as another user";
    }
    const std::string path = dir.file("readonly");
    writeFile(path, "abcdef");
    chmod(path.c_str(), 0444);
    chmod(dir.path.c_str(), 0755);
    const int status = runInChild(
        [&] {
            auto s = open(path);
            std::vector<char> buffer(3);
            s->setCursor(2);
            s->readChunk(buffer, 3, true);
            if (std::string(buffer.begin(), buffer.end()) != "cde")
            {
                return 1;
            }
            // Writes to a file opened read-only must not be lost in
            // silence: each is reported.
            int reported = 0;
            auto expectReport = [&](auto write) {
                const std::string m = messageOf<OstrelRuntimeException>(write);
                reported += m == "Could not write to file : " + path + " " ? 1 : 0;
            };
            expectReport([&] { s->writeChunk(std::vector<char>{'x'}, 1); });
            expectReport([&] { s->writeCharacter('x'); });
            expectReport([&] { *s << std::string("tail"); });
            expectReport([&] { s->overrideMetadata(AbstractStorage::MetadataPOD(ostrel::utils::datatypes::INSERT)); });
            return reported == 4 && readFile(path) == "abcdef" ? 0 : 2;
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(FileStorageTest, FailedWritesAndFlushesAreReported)
{
    // A file-size limit makes the kernel refuse the bytes past it; the
    // refusal must come back as an error, at the write or the next flush.
    const std::string path = dir.file("limited");
    writeFile(path, "");
    const int status = runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        int reported = 0;
        const std::string expected = "Could not write to file : " + path + " ";
        {
            auto s = openWritable(path);
            reported += messageOf<OstrelRuntimeException>([&] {
                            s->writeChunk(std::vector<char>(4096, 'a'), 4096);
                        }) == expected;
        }
        {
            auto s = openWritable(path);
            reported += messageOf<OstrelRuntimeException>([&] { *s << std::string(4096, 'b'); }) == expected;
        }
        {
            // Unflushed single bytes: reported when the cursor moves.
            auto s = openWritable(path);
            s->setCursor(0);
            for (int i = 0; i < 200; ++i)
            {
                s->writeCharacter('c');
            }
            reported += messageOf<OstrelRuntimeException>([&] { s->setCursor(0); }) == expected;
        }
        return reported == 3 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FileStorageTest, DeletedFileIsReportedOnCursorWork)
{
    const std::string path = dir.file("gone");
    writeFile(path, "0123456789");
    auto s = open(path);
    std::filesystem::remove(path);
    const std::string expected = "File : " + path + " don't exist ";
    EXPECT_EQ(messageOf<OstrelFileNotExistException>([&] { s->getCurrentPointerPosition(); }), expected);
    EXPECT_EQ(messageOf<OstrelFileNotExistException>([&] { s->setCursor(1); }), expected);
    std::vector<char> buffer(2);
    EXPECT_EQ(messageOf<OstrelFileNotExistException>([&] { s->readChunk(buffer, 2, false); }), expected);
    EXPECT_EQ(messageOf<OstrelFileNotExistException>([&] { s->writeCharacter(uint64_t{7}); }), expected);
    EXPECT_NO_THROW(s->setCursorAtTheEnd());
    EXPECT_EQ(s->getSize(), 10U);
}

// The descriptor of the file a storage holds stays the document's when
// another file is renamed over the name (another run's save); only a file
// whose name is gone counts as deleted.
TEST_F(FileStorageTest, HeldDescriptorReadsOnOverAReplacedFileAndReportsADeletedOne)
{
    const std::string path = dir.file("held");
    writeFile(path, "0123456789");
    auto s = open(path);
    const int held = s->getOpenDescriptor();
    ASSERT_GE(held, 0);
    writeFile(dir.file("held.new"), "another text");
    std::filesystem::rename(dir.file("held.new"), path);
    EXPECT_EQ(s->getOpenDescriptor(), held);
    std::vector<char> buffer(4);
    EXPECT_EQ(s->readAt(buffer.data(), 3, 4), 4U);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "3456");

    std::filesystem::remove(path);
    EXPECT_EQ(messageOf<OstrelFileNotExistException>([&] { s->getOpenDescriptor(); }),
              "File : " + path + " don't exist ");
}

// A reload takes in only a regular file: when the name is gone or holds a
// folder, the storage keeps the file it had open, and reads go on from it.
TEST_F(FileStorageTest, ReloadKeepsTheOpenFileWhenTheNameHoldsNoRegularFile)
{
    struct Case
    {
        const char* name;
        void (*meanwhile)(const std::string& path);
    };
    const std::vector<Case> cases{
        {"deleted", [](const std::string& path) { std::filesystem::remove(path); }},
        {"a folder in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
        // Never opened: an open would wait for a writer.
        {"a FIFO in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("kept-") + c.name);
        writeFile(path, "0123456789");
        auto s = open(path);
        c.meanwhile(path);
        EXPECT_EQ(s->reload(false), std::nullopt);
        EXPECT_EQ(s->getSize(), 10U);
        ostrel::utils::storage::ReadsAfterRemoval allowed(*s);
        s->setCursor(2);
        std::vector<char> buffer(5);
        s->readChunk(buffer, 5, false);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "23456");
    }
}

// Within a ReadsAfterRemoval scope the deleted file is read from its open
// stream; outside it the deletion is reported again.
TEST_F(FileStorageTest, DeletedFileReadsOnWhereAllowed)
{
    const std::string path = dir.file("gone");
    writeFile(path, "0123456789");
    auto s = open(path);
    std::filesystem::remove(path);
    {
        ostrel::utils::storage::ReadsAfterRemoval allowed(*s);
        s->setCursor(3);
        std::vector<char> buffer(4);
        s->readChunk(buffer, 4, false);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "3456");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_THROW(s->setCursor(1), OstrelFileNotExistException);
}

// The file a storage created counts as "still the created, empty file"
// only while it is that very file (device and inode) and empty on disk.
TEST_F(FileStorageTest, CreatedFileIsStillEmptyOnlyWhileUntouched)
{
    struct Case
    {
        const char* name;
        bool created;
        void (*meanwhile)(const std::string& path);
        bool stillEmpty;
    };
    const std::vector<Case> cases{
        {"untouched", true, [](const std::string&) {}, true},
        {"existed before", false, [](const std::string&) {}, false},
        {"written", true, [](const std::string& path) { writeFile(path, "fifteen bytes!\n"); }, false},
        {"replaced by another empty file", true,
         [](const std::string& path) {
             writeFile(path + ".other", "");
             std::filesystem::rename(path + ".other", path);
         },
         false},
        {"deleted", true, [](const std::string& path) { std::filesystem::remove(path); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("created-") + c.name);
        if (!c.created)
        {
            writeFile(path, "");
        }
        auto s = open(path);
        c.meanwhile(path);
        EXPECT_EQ(s->isCreatedFileStillEmpty(), c.stillEmpty);
    }
}

TEST_F(FileStorageTest, AppendedStringLeavesCursorAndSize)
{
    const std::string path = dir.file("ten");
    writeFile(path, "0123456789");
    auto s = openWritable(path);
    s->setCursor(3);
    *s << std::string("XYZ");
    EXPECT_EQ(readFile(path), "0123456789XYZ");
    EXPECT_EQ(s->getCurrentPointerPosition(), 3U);
    EXPECT_EQ(s->getSize(), 10U);
    *s << 'a';
    EXPECT_EQ(s->getCurrentPointerPosition(), 4U) << "single values are written at the cursor";
}

TEST_F(FileStorageTest, ReloadNoticesAForwardModificationTime)
{
    const std::string path = dir.file("changing");
    writeFile(path, "abc");
    auto s = open(path);
    EXPECT_EQ(s->reload(false), std::nullopt);
    const auto opened = s->getOpenTimestamp();
    const auto firstReload = s->getLastReloadTimestamp();

    writeFile(path, "abcdefgh");
    moveModificationTimeForward(path);
    const auto changed = s->reload(false);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(*changed, std::make_pair(uint64_t{3}, uint64_t{8}));
    EXPECT_EQ(s->getSize(), 8U);
    EXPECT_GT(s->getLastReloadTimestamp(), firstReload);
    EXPECT_EQ(s->getOpenTimestamp(), opened);
    // Kept on the file-system clock, as the file system reports it.
    EXPECT_EQ(s->getLastModificationTimestamp(), std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::filesystem::last_write_time(path).time_since_epoch()));
    std::vector<char> buffer(8);
    s->setCursor(0);
    s->readChunk(buffer, 8, false);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdefgh");
    EXPECT_EQ(s->reload(false), std::nullopt);
}

// Any change of the file counts, not only a later write time: a write that
// keeps the time (within the file system's clock tick), and an older copy
// put back (`cp -p`). The change is seen until a reload deals with it.
TEST_F(FileStorageTest, ReloadNoticesAnyChangeOnce)
{
    struct Case
    {
        const char* name;
        void (*meanwhile)(const std::string& path);
        std::pair<uint64_t, uint64_t> reloaded;
    };
    const std::vector<Case> cases{
        {"another size, the same time",
         [](const std::string& path) {
             const auto mtime = std::filesystem::last_write_time(path);
             writeFile(path, "abcd");
             std::filesystem::last_write_time(path, mtime);
         },
         {3, 4}},
        {"an older time",
         [](const std::string& path) {
             const auto mtime = std::filesystem::last_write_time(path);
             writeFile(path, "ABC");
             std::filesystem::last_write_time(path, mtime - std::chrono::hours(24));
         },
         {3, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("any-") + c.name);
        writeFile(path, "abc");
        auto s = open(path);
        EXPECT_FALSE(s->hasUnseenChange());
        c.meanwhile(path);
        EXPECT_TRUE(s->hasUnseenChange());
        EXPECT_EQ(s->reload(false), c.reloaded);
        EXPECT_FALSE(s->hasUnseenChange());
        EXPECT_EQ(s->reload(false), std::nullopt);
    }
}

// What a look at the name tells of a change not taken in yet: bytes
// appended to the file read, its other bytes as they were (read at both
// ends), or anything else. Taken in, the change is seen no more, and a
// later append is told from the size taken in; only a change other than an
// append counts as an alteration of the text read.
TEST_F(FileStorageTest, AnUnseenChangeIsAnAppendOnlyWhenTheFileReadGrewWithItsEndsAsTheyWere)
{
    using Change = AbstractStorage::UnseenChange;
    const auto rewriteAt = [](const std::string& path, std::streamoff offset, const std::string& bytes) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file << bytes;
    };
    const auto append = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
    };
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> meanwhile;
        Change change;
    };
    const std::string text(10000, 'a');
    const std::vector<Case> cases{
        {"nothing", [](const std::string&) {}, Change::NONE},
        {"a line appended", [&](const std::string& path) { append(path, "more\n"); }, Change::APPENDED},
        {"the first byte rewritten, a line appended",
         [&](const std::string& path) {
             rewriteAt(path, 0, "X");
             append(path, "more\n");
         },
         Change::OTHER},
        {"the last byte rewritten, a line appended",
         [&](const std::string& path) {
             rewriteAt(path, 9999, "X");
             append(path, "more\n");
         },
         Change::OTHER},
        {"a byte rewritten, the same size", [&](const std::string& path) { rewriteAt(path, 9999, "X"); },
         Change::OTHER},
        {"a byte of the stretch kept rewritten, a line appended",
         [&](const std::string& path) {
             rewriteAt(path, 5500, "X");
             append(path, "more\n");
         },
         Change::OTHER},
        {"a byte outside the stretch kept rewritten, a line appended",
         [&](const std::string& path) {
             rewriteAt(path, 4500, "X");
             append(path, "more\n");
         },
         Change::APPENDED},
        {"cut short", [](const std::string& path) { std::filesystem::resize_file(path, 5000); }, Change::OTHER},
        {"only its time set", [](const std::string& path) { moveModificationTimeForward(path); }, Change::OTHER},
        {"another file with the same text and more renamed over it",
         [&](const std::string& path) {
             writeFile(path + ".new", text + "more\n");
             std::filesystem::rename(path + ".new", path);
         },
         Change::OTHER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("unseen-") + c.name);
        writeFile(path, text);
        auto s = open(path);
        // What a window shows, say.
        s->keepStretch(&c, 5000, 6000);
        c.meanwhile(path);
        EXPECT_EQ(s->findUnseenChange(), c.change);
        s->reload(false);
        EXPECT_EQ(s->findUnseenChange(), Change::NONE);
        // Only a change other than an append moves the alteration time.
        const auto altered = s->getLastAlterationTimestamp();
        EXPECT_EQ(altered == s->getLastReloadTimestamp(), c.change != Change::APPENDED);
        append(path, "again\n");
        EXPECT_EQ(s->findUnseenChange(), Change::APPENDED);
        ASSERT_TRUE(s->reload(false).has_value());
        EXPECT_EQ(s->getLastAlterationTimestamp(), altered);
    }
}

// Under unsaved edits (kept by byte offset over the file read) a reload
// keeps reading the file the storage opened when another file took the
// name, and takes in a file that grew or was rewritten in place; either way
// its write time stays the edited file's, so that a save over the name
// asks. Without edits every change is taken in.
TEST_F(FileStorageTest, ReloadUnderEditsKeepsTheOpenedFile)
{
    using Sizes = std::optional<std::pair<uint64_t, uint64_t>>;
    struct Case
    {
        const char* name;
        bool unsavedEdits;
        void (*meanwhile)(const std::string& path);
        Sizes reloaded;
        const char* reads;
        bool keepsEditedWriteTime;
    };
    const auto replace = [](const std::string& path) {
        writeFile(path + ".new", "XXXXXhello world\n");
        moveModificationTimeForward(path + ".new");
        std::filesystem::rename(path + ".new", path);
    };
    const auto append = [](const std::string& path) {
        std::ofstream(path, std::ios::app) << "more\n";
        moveModificationTimeForward(path);
    };
    const auto rewrite = [](const std::string& path) {
        writeFile(path, "HELLO");
        moveModificationTimeForward(path);
    };
    const std::vector<Case> cases{
        {"another file, edits", true, replace, std::nullopt, "hello world\n", true},
        {"another file, no edits", false, replace, std::make_pair(uint64_t{12}, uint64_t{17}), "XXXXXhello world\n",
         false},
        {"grown in place, edits", true, append, std::make_pair(uint64_t{12}, uint64_t{17}), "hello world\nmore\n",
         true},
        {"rewritten in place, edits", true, rewrite, std::make_pair(uint64_t{12}, uint64_t{5}), "HELLO", true},
        {"rewritten in place, no edits", false, rewrite, std::make_pair(uint64_t{12}, uint64_t{5}), "HELLO", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("edited-") + c.name);
        writeFile(path, "hello world\n");
        auto s = open(path);
        const auto opened = s->getLastModificationTimestamp();
        const auto firstReload = s->getLastReloadTimestamp();
        c.meanwhile(path);

        EXPECT_TRUE(s->hasUnseenChange());
        EXPECT_EQ(s->reload(c.unsavedEdits), c.reloaded);
        EXPECT_FALSE(s->hasUnseenChange());
        const std::string expected = c.reads;
        EXPECT_EQ(s->getSize(), expected.size());
        std::vector<char> buffer(expected.size());
        s->setCursor(0);
        s->readChunk(buffer, expected.size(), false);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
        EXPECT_EQ(s->getLastModificationTimestamp() == opened, c.keepsEditedWriteTime);
        // The change is noticed once.
        const auto noticed = s->getLastReloadTimestamp();
        EXPECT_GT(noticed, firstReload);
        EXPECT_EQ(s->reload(c.unsavedEdits), std::nullopt);
        EXPECT_EQ(s->getLastReloadTimestamp(), noticed);
    }
}

// Once another file took the name under unsaved edits and that was
// noticed, what becomes of the file under the name (a rotated log written
// again by name) is no change of the document's, until the edits are gone;
// a line still written to the file read is.
TEST_F(FileStorageTest, TheFileUnderTheNameIsLeftAloneOnceNoticedUnderEdits)
{
    const std::string path = dir.file("rotated.log");
    writeFile(path, "hello world\n");
    auto s = open(path);
    std::filesystem::rename(path, path + ".1");
    writeFile(path, "new log\n");
    EXPECT_TRUE(s->hasUnseenChange());
    EXPECT_EQ(s->reload(true), std::nullopt);
    const auto noticed = s->getLastReloadTimestamp();
    std::ofstream(path, std::ios::app) << "more\n";
    EXPECT_FALSE(s->hasUnseenChange());
    EXPECT_EQ(s->reload(true), std::nullopt);
    EXPECT_EQ(s->getLastReloadTimestamp(), noticed);
    std::ofstream(path + ".1", std::ios::app) << "late\n";
    EXPECT_EQ(s->findUnseenChange(), AbstractStorage::UnseenChange::APPENDED);
    EXPECT_EQ(s->reload(true), std::make_pair(uint64_t{12}, uint64_t{17}));
    EXPECT_FALSE(s->hasUnseenChange());
    // Edits undone: the log under the name is taken in.
    EXPECT_EQ(s->reload(false), std::make_pair(uint64_t{17}, uint64_t{13}));
    EXPECT_EQ(readFile(path), "new log\nmore\n");
}

// A name left empty: under unsaved edits a file renamed away (a log rotated
// before the new one is made) is left by its name as when another file
// takes it: a line written to it meanwhile is seen and taken in, reads go
// on, and the new file under the name is no change of the document's.
// Without edits, or when the file read was deleted, the file is gone.
TEST_F(FileStorageTest, AFileRenamedAwayUnderEditsIsLeftByItsEmptyName)
{
    using Change = AbstractStorage::UnseenChange;
    using Sizes = std::optional<std::pair<uint64_t, uint64_t>>;
    struct Case
    {
        const char* name;
        bool unsavedEdits;
        bool deleted;
        const char* late;
        Change seen;
        Sizes reloaded;
        bool kept;
    };
    const std::vector<Case> cases{
        {"renamed away, edits", true, false, "late\n", Change::APPENDED, std::make_pair(uint64_t{12}, uint64_t{17}),
         true},
        {"renamed away unchanged, edits", true, false, "", Change::OTHER, std::nullopt, true},
        {"renamed away, no edits", false, false, "late\n", Change::APPENDED, std::nullopt, false},
        {"deleted, edits", true, true, "late\n", Change::NONE, std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("emptied-") + c.name);
        writeFile(path, "hello world\n");
        auto s = open(path);
        const auto opened = s->getLastReloadTimestamp();
        if (*c.late)
        {
            std::ofstream(path, std::ios::app) << c.late;
            moveModificationTimeForward(path);
        }
        if (c.deleted)
        {
            std::filesystem::remove(path);
        }
        else
        {
            std::filesystem::rename(path, path + ".1");
        }
        EXPECT_EQ(s->findUnseenChange(), c.seen);
        EXPECT_EQ(s->reload(c.unsavedEdits), c.reloaded);
        EXPECT_EQ(s->keepsFileLeftByName(), c.kept);
        if (!c.kept)
        {
            EXPECT_EQ(s->getLastReloadTimestamp(), opened);
            EXPECT_THROW(s->setCursor(0), OstrelFileNotExistException);
            continue;
        }
        EXPECT_FALSE(s->hasUnseenChange());
        const auto noticed = s->getLastReloadTimestamp();
        EXPECT_GT(noticed, opened);
        const std::string expected = std::string("hello world\n") + c.late;
        EXPECT_EQ(s->getSize(), expected.size());
        s->setCursor(0);
        std::vector<char> buffer(expected.size());
        s->readChunk(buffer, expected.size(), false);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
        writeFile(path, "new log\n");
        EXPECT_FALSE(s->hasUnseenChange());
        EXPECT_EQ(s->reload(true), std::nullopt);
        EXPECT_EQ(s->getLastReloadTimestamp(), noticed);
    }
}

// Lines appended to the file read that a look saw but could not take in
// (the file could not be opened then: no descriptor was left, or the name
// went between the look and the open) are taken in once the name has left
// the file: the window then reads the file read where it is, to its end.
TEST_F(FileStorageTest, AppendedLinesSeenButNotTakenInAreTakenInOnceTheNameLeft)
{
    const std::string path = dir.file("unopened.log");
    writeFile(path, "hello world\n");
    auto s = open(path);
    std::ofstream(path, std::ios::app) << "late\n";
    moveModificationTimeForward(path);
    {
        // Every descriptor below the limit in use: the reload's open fails.
        struct rlimit old
        {
        };
        ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &old));
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        }
        struct rlimit low = old;
        low.rlim_cur = static_cast<rlim_t>(highest + 1);
        ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
        std::vector<int> filler;
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        {
            filler.push_back(fd);
        }
        const auto reloaded = s->reload(true);
        for (const int fd : filler)
        {
            ::close(fd);
        }
        ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &old));
        EXPECT_EQ(reloaded, std::nullopt);
        EXPECT_EQ(s->getSize(), 12u);
    }
    std::filesystem::rename(path, path + ".1");
    EXPECT_TRUE(s->hasUnseenChange());
    s->reload(true);
    EXPECT_TRUE(s->keepsFileLeftByName());
    EXPECT_EQ(s->getSize(), 17u);
    EXPECT_FALSE(s->hasUnseenChange());
}

// A line written to the file read after its name went, before the window
// looked, is taken in with the notice of the rotation; the write time of
// the file as taken in is then its own, while the file the edits were made
// over stays the one a save asks about.
TEST_F(FileStorageTest, ALineWrittenToTheFileReadBeforeItsRotationWasSeenIsTakenInWithIt)
{
    const std::string path = dir.file("late.log");
    writeFile(path, "hello world\n");
    auto s = open(path);
    const auto opened = s->getLastModificationTimestamp();
    std::filesystem::rename(path, path + ".1");
    writeFile(path, "new log\n");
    std::ofstream(path + ".1", std::ios::app) << "late\n";
    moveModificationTimeForward(path + ".1");
    EXPECT_EQ(s->reload(true), std::make_pair(uint64_t{12}, uint64_t{17}));
    EXPECT_FALSE(s->hasUnseenChange());
    EXPECT_EQ(s->getLastModificationTimestamp(), opened);
    EXPECT_EQ(s->getTakenInModificationTimestamp(),
              std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::filesystem::last_write_time(path + ".1").time_since_epoch()));
}

// Edits undone: the window takes in the file its edits kept it from; a
// file changed in place, which the storage reads already, becomes the base
// of the document as it is, without a second report.
TEST_F(FileStorageTest, ReloadWithoutEditsTakesInTheFileKeptBefore)
{
    struct Case
    {
        const char* name;
        void (*meanwhile)(const std::string& path);
        std::optional<std::pair<uint64_t, uint64_t>> afterUndo;
    };
    const std::vector<Case> cases{
        {"another file",
         [](const std::string& path) {
             writeFile(path + ".new", "XXXXXhello world\n");
             moveModificationTimeForward(path + ".new");
             std::filesystem::rename(path + ".new", path);
         },
         std::make_pair(uint64_t{12}, uint64_t{17})},
        {"grown in place",
         [](const std::string& path) {
             std::ofstream(path, std::ios::app) << "more\n";
             moveModificationTimeForward(path);
         },
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("kept-then-taken-") + c.name);
        writeFile(path, "hello world\n");
        auto s = open(path);
        c.meanwhile(path);
        s->reload(true);
        const auto noticed = s->getLastReloadTimestamp();
        EXPECT_EQ(s->reload(false), c.afterUndo);
        EXPECT_EQ(s->getSize(), 17U);
        EXPECT_EQ(s->getLastReloadTimestamp() == noticed, !c.afterUndo.has_value());
        EXPECT_EQ(s->getLastModificationTimestamp(), std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                         std::filesystem::last_write_time(path).time_since_epoch()));
        EXPECT_EQ(s->reload(false), std::nullopt);
    }
}

TEST_F(FileStorageTest, MetadataOnAnEmptyFileRaisesTheSize)
{
    auto s = openWritable(dir.file("empty"));
    s->overrideMetadata(AbstractStorage::MetadataPOD(ostrel::utils::datatypes::REMOVE));
    EXPECT_EQ(s->getSize(), 32U);
    EXPECT_TRUE(s->isValidOstrelStorage());
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty")), 32U);
}

TEST_F(FileStorageTest, CompletionStopsAtThreeBytesAndTheStoredSize)
{
    const std::string path = dir.file("stray");
    writeFile(path, "\xC3\x80\x80\x80\x80\x80");
    auto s = open(path);
    std::vector<char> buffer(1);
    s->readChunk(buffer, 1, true);
    EXPECT_EQ(buffer.size(), 4U);

    // Bytes appended to the file after opening lie beyond the stored size.
    writeFile(dir.file("grown"), "\xC3");
    auto grown = open(dir.file("grown"));
    std::ofstream(dir.file("grown"), std::ios::app | std::ios::binary) << "\xA9";
    for (uint64_t room : {1, 8})
    {
        std::vector<char> one(1);
        one.reserve(room);
        grown->setCursor(0);
        grown->readChunk(one, 1, true);
        EXPECT_EQ(one.size(), 1U);
        EXPECT_EQ(grown->getCurrentPointerPosition(), 1U);
    }
}

TEST_F(FileStorageTest, LastChunkOfAHugeSparseFileIsReadAlone)
{
    const std::string path = dir.file("huge");
    const uint64_t size = 20ULL << 30;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    const char tail[] = "end\xE2\x86\x93";
    ASSERT_EQ(pwrite(fd, tail, 6, static_cast<off_t>(size - 6)), 6);
    close(fd);

    const uint64_t chunk = configuration->getMemoryBytesRelaxed();
    const uint64_t before = bytesReadByProcess();
    auto s = open(path);
    EXPECT_EQ(s->getSize(), size);
    std::vector<char> buffer(chunk);
    buffer.reserve(chunk + 4);
    s->setCursor(size - chunk);
    s->readChunk(buffer, chunk, true);
    const uint64_t after = bytesReadByProcess();

    EXPECT_EQ(std::string(buffer.end() - 6, buffer.end()), std::string(tail, 6));
    EXPECT_EQ(buffer[0], 0);
    // One chunk plus what reading /proc/self/io itself costs: nothing of
    // the 20 GiB before the chunk was read.
    EXPECT_LT(after - before, chunk + 64 * 1024);
    EXPECT_GE(after - before, chunk);
}

TEST_F(FileStorageTest, ChangeNameReplacesTheTargetInOneRename)
{
    const std::string from = dir.file("from");
    const std::string to = dir.file("to");
    writeFile(from, "new");
    writeFile(to, "old");
    auto s = openWritable(from);
    s->changeName(to);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(readFile(to), "new");
    EXPECT_EQ(s->getName(), to);
    *s << std::string("!");
    EXPECT_EQ(readFile(to), "new!") << "the stream stays open on the renamed file";

    const std::string nowhere = dir.file("missing/dir/name");
    EXPECT_EQ(messageOf<OstrelRuntimeException>([&] { s->changeName(nowhere); }),
              "Could not change file name from " + to + " to " + nowhere + " : No such file or directory ");
    EXPECT_EQ(readFile(to), "new!");
}

TEST_F(FileStorageTest, Permissions)
{
    const std::string path = dir.file("perm");
    writeFile(path, "x");
    auto s = open(path);
    struct stat wanted {};
    wanted.st_mode = S_IFREG | 0640;
    s->setPermissions(&wanted);
    ASSERT_NE(s->getPermissions(), nullptr);
    EXPECT_EQ(s->getPermissions()->st_mode & 07777, 0640U);
    s->setPermissions(nullptr);
    EXPECT_EQ(s->getPermissions()->st_mode & 07777, 0640U);

    std::filesystem::remove(path);
    EXPECT_EQ(s->getPermissions(), nullptr);
    EXPECT_EQ(messageOf<OstrelRuntimeException>([&] { s->setPermissions(&wanted); }),
              "Could not set permissions for:  " + path + " ");
}

TEST_F(FileStorageTest, UnknownLocaleIsRefusedInTextModeOnly)
{
    const std::string path = dir.file("text");
    writeFile(path, "x");
    {
        StorageEnvironment badLocale(R"({"locale":"xx_NOWHERE.UTF-99"})");
        EXPECT_EQ(messageOf<OstrelInvalidArgumentException>([&] { open(path); }), "Error setting locale... ");
    }
    {
        StorageEnvironment hex(R"({"locale":"xx_NOWHERE.UTF-99","mode":"hex"})");
        EXPECT_NO_THROW(open(path));
    }
}

TEST_F(FileStorageTest, AppendChunkGathersPiecesAndStopsAtTheEnd)
{
    const std::string path = dir.file("pieces");
    writeFile(path, "abc\xE2\x86\x93xyz");
    auto s = open(path);
    std::vector<char> buffer{'>'};
    s->setCursor(0);
    s->appendChunk(buffer, 2, false);
    s->setCursor(4);
    s->appendChunk(buffer, 2, false);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), ">ab\x86\x93");
    EXPECT_EQ(s->getCurrentPointerPosition(), 6U);

    // Completion takes the rest of the character, with or without room.
    for (uint64_t room : {0, 16})
    {
        std::vector<char> whole{'<'};
        whole.reserve(room);
        s->setCursor(2);
        s->appendChunk(whole, 2, true);
        EXPECT_EQ(std::string(whole.begin(), whole.end()), "<c\xE2\x86\x93");
        EXPECT_EQ(s->getCurrentPointerPosition(), 4U);
    }

    // Past the end only what the file holds is appended, no zero tail.
    std::vector<char> tail{'-'};
    s->setCursor(7);
    s->appendChunk(tail, 10, false);
    EXPECT_EQ(std::string(tail.begin(), tail.end()), "-yz");
}
