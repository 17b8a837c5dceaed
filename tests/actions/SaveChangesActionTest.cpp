#include "actions/SaveChangesAction.h"

#include "actions/DocumentRangesWriter.h"
#include "actions/FileRangeCopier.h"

#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/Strings.h"
#include "screen/BufferFillerInterface.h"
#include "tests/actions/ActionTestFixture.h"

#include <sys/resource.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ostrel::test
{
namespace
{
using action::SaveChangesAction;
using action::SaveChangesActionInput;
using action::SaveChangesActionOutput;
using utils::datatypes::ERROR;

// Lines "line 0000\n" ... : about 3 KiB, three pieces.
std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        std::string number = std::to_string(i);
        text += "line " + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number + "\n";
    }
    return text;
}

mode_t permissionsOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

ino_t inodeOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

// The system's copy and reads, counting the bytes each took; once
// `allowed` bytes are copied (`readAllowed` read) it answers as told: a
// refusal (errno), or 0 (a copy or read that stops short) when the errno
// is 0.
class ScriptedCopier : public action::FileRangeCopierInterface
{
public:
    ScriptedCopier(uint64_t allowed, int refusal, uint64_t readAllowed = UINT64_MAX, int readRefusal = 0)
        : allowed(allowed), refusal(refusal), readAllowed(readAllowed), readRefusal(readRefusal)
    {
    }

    ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) override
    {
        if (copied >= allowed)
        {
            ++refused;
            errno = refusal;
            return refusal == 0 ? 0 : -1;
        }
        const ssize_t got = kernel.copyRange(in, inOffset, out, std::min<uint64_t>(n, allowed - copied));
        if (got > 0)
        {
            copied += static_cast<uint64_t>(got);
        }
        return got;
    }

    ssize_t readRange(int in, char* buffer, size_t n, off_t offset) override
    {
        if (read >= readAllowed)
        {
            errno = readRefusal;
            return readRefusal == 0 ? 0 : -1;
        }
        readOffsets.push_back(offset);
        const ssize_t got = kernel.readRange(in, buffer, std::min<uint64_t>(n, readAllowed - read), offset);
        if (got > 0)
        {
            read += static_cast<uint64_t>(got);
        }
        return got;
    }

    uint64_t allowed;
    int refusal;
    uint64_t readAllowed;
    int readRefusal;
    uint64_t copied = 0;
    uint64_t read = 0;
    std::vector<off_t> readOffsets;
    int refused = 0;
    action::KernelFileRangeCopier kernel;
};

// The system's copy and reads, with an action before each call: another
// program at work on the file while the save copies it.
class ActingCopier : public action::FileRangeCopierInterface
{
public:
    explicit ActingCopier(std::function<void(int call)> action) : action(std::move(action)) {}

    ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) override
    {
        action(++calls);
        return kernel.copyRange(in, inOffset, out, n);
    }
    ssize_t readRange(int in, char* buffer, size_t n, off_t offset) override
    {
        action(++calls);
        return kernel.readRange(in, buffer, n, offset);
    }

    std::function<void(int call)> action;
    int calls = 0;
    action::KernelFileRangeCopier kernel;
};

class SaveChangesActionTest : public ActionTest
{
protected:
    void SetUp() override { start({.bars = true}); }

    void openDocument(const std::string& content)
    {
        openWindow("doc.txt", content);
        path = main->getStorage()->getName();
        hidden = root + "/.doc.txt.oxl";
    }

    SaveChangesActionOutput save(const std::string& target,
                                 const std::unique_ptr<utils::BufferFillerInterface>* filler = nullptr,
                                 std::shared_ptr<action::FileRangeCopierInterface> copier = nullptr)
    {
        auto action = std::make_unique<SaveChangesAction>(SaveChangesActionInput(
            orchestrator, factory, main->getUUID(false), filler ? *filler : main->getBufferFiller(),
            main->getStorage(), manager, target, visitor, changes, U"Saving to current file"));
        if (copier)
        {
            action->setFileRangeCopier(std::move(copier));
        }
        return action->execute(std::make_shared<utils::Filesystem>());
    }

    std::string path;
    std::string hidden;
};

TEST_F(SaveChangesActionTest, SameFileSaveWritesTheMergedDocumentAndRebasesTheWindow)
{
    const std::string original = numberedLines(300);
    openDocument(original);
    ::chmod(path.c_str(), 0640);
    insert(main, {1500, 0}, "INSERTED");
    remove(main, {10, 0}, {20, 0});
    const std::string expected = text(main);
    ASSERT_NE(expected, original);
    currentOstrelMode = utils::datatypes::OSTREL_MODE::COMMAND;

    const SaveChangesActionOutput output = save(path);

    EXPECT_EQ(output.getResult(), ERROR::SAVED);
    EXPECT_FALSE(output.fileName.has_value());
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(permissionsOf(path), 0640U);
    EXPECT_FALSE(std::filesystem::exists(hidden));
    // The window now maps the saved file, without changes to undo.
    EXPECT_FALSE(orchestrator->isAnyChangesMade(main->getUUID(false)));
    EXPECT_TRUE(changes->isUndoStackEmpty(main->getUUID(false)));
    EXPECT_EQ(text(main), expected);
    EXPECT_TRUE(longOperationSignalsBlocked());
}

TEST_F(SaveChangesActionTest, SameFileSaveOfAnUnchangedWindowTouchesNothing)
{
    openDocument("unchanged\n");
    const ino_t before = inodeOf(path);

    EXPECT_EQ(save(path).getResult(), ERROR::SAVED);

    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(readFile(path), "unchanged\n");
    EXPECT_FALSE(std::filesystem::exists(hidden));
}

TEST_F(SaveChangesActionTest, EverythingDeletedSavesAnEmptyFile)
{
    openDocument("abc\n");
    remove(main, {0, 0}, {4, 0});

    EXPECT_EQ(save(path).getResult(), ERROR::SAVED);
    EXPECT_EQ(readFile(path), "");
}

// An existing file keeps its own permissions; a new one gets the edited
// file's.
TEST_F(SaveChangesActionTest, SaveToAnotherFileReplacesItWholeAndKeepsTheWindowsChanges)
{
    openDocument(numberedLines(300));
    ::chmod(path.c_str(), 0604);
    insert(main, {0, 0}, "head ");
    const std::string expected = text(main);
    const std::string target = writeFile("target.txt", std::string(5000, 'x'));
    ::chmod(target.c_str(), 0640);
    const std::string fresh = root + "/fresh.txt";

    EXPECT_EQ(save(target).getResult(), ERROR::SAVED);
    EXPECT_EQ(save(fresh).getResult(), ERROR::SAVED);

    EXPECT_EQ(readFile(target), expected); // no old bytes left over
    EXPECT_EQ(permissionsOf(target), 0640U);
    EXPECT_EQ(readFile(fresh), expected);
    EXPECT_EQ(permissionsOf(fresh), 0604U);
    EXPECT_EQ(readFile(path), numberedLines(300));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
    EXPECT_EQ(text(main), expected);
    EXPECT_FALSE(std::filesystem::exists(root + "/.target.txt.oxl"));
}

// The edited file deleted on disk: the window still holds it open, so its
// document goes to another file whole; its own name cannot be replaced.
TEST_F(SaveChangesActionTest, DeletedEditedFileStillSavesToAnotherFile)
{
    openDocument(numberedLines(300));
    insert(main, {1000, 0}, "INSERTED");
    remove(main, {10, 0}, {20, 0});
    const std::string expected = text(main);
    std::filesystem::remove(path);
    const std::string target = root + "/elsewhere.txt";

    EXPECT_EQ(save(target).getResult(), ERROR::SAVED);

    EXPECT_EQ(readFile(target), expected);
    EXPECT_FALSE(std::filesystem::exists(path)); // not made again, empty
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
    EXPECT_EQ(save(path).getResult(), ERROR::FAILED);
}

// The edited file deleted, or cut short, on disk while the save reads it
// (at the save's second read): the save stops, and never runs on at the
// file's new end; the new file goes and the window keeps its changes.
TEST_F(SaveChangesActionTest, EditedFileDeletedDuringTheSaveFailsIt)
{
    openDocument(numberedLines(300));
    insert(main, {0, 0}, "changed ");
    int reads = 0;
    {
        WhileReading deleteAtSecondRead([&]() {
            if (++reads == 2)
            {
                std::filesystem::remove(path);
            }
        });
        const SaveChangesActionOutput output = save(path);
        EXPECT_EQ(output.getResult(), ERROR::FAILED);
        EXPECT_FALSE(output.fileName.has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
}

TEST_F(SaveChangesActionTest, EditedFileCutShortDuringTheSaveStopsIt)
{
    openDocument(numberedLines(300));
    insert(main, {0, 0}, "changed ");
    int reads = 0;
    {
        WhileReading truncateAtSecondRead([&]() {
            if (++reads == 2)
            {
                std::filesystem::resize_file(path, 0);
            }
        });
        const SaveChangesActionOutput output = save(root + "/copy.txt");
        EXPECT_EQ(output.getResult(), ERROR::FAILED);
        EXPECT_FALSE(output.fileName.has_value());
        // Not deleted: changed.
        EXPECT_EQ(output.reason, std::optional<std::u32string>(utils::datatypes::Strings::FILE_CHANGED_DURING_SAVING));
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/.copy.txt.oxl"));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
}

TEST_F(SaveChangesActionTest, MissingEditedFileFailsWithoutWritingAnything)
{
    openDocument("abc\n");
    insert(main, {0, 0}, "x");
    std::filesystem::remove(path);

    const SaveChangesActionOutput output = save(path);

    EXPECT_EQ(output.getResult(), ERROR::FAILED);
    EXPECT_FALSE(output.fileName.has_value());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_TRUE(longOperationSignalsBlocked());
}

// A signal seen between pieces stops the write; the partly written file is
// named for the caller and the file it was to replace is untouched.
TEST_F(SaveChangesActionTest, SignalsStopTheSaveAndLeaveTheReplacedFileAlone)
{
    struct Case
    {
        int signal;
        ERROR code;
        bool sameFile;
    };
    const std::vector<Case> cases{{SIGINT, ERROR::INTERRUPTED, true},
                                  {SIGBUS, ERROR::FAILED, true},
                                  {SIGINT, ERROR::INTERRUPTED, false}};
    openDocument(numberedLines(300));
    insert(main, {0, 0}, "changed ");
    const std::string target = writeFile("target.txt", "old target\n");
    for (const Case& c : cases)
    {
        std::optional<SaveChangesActionOutput> saved;
        {
            SignalWhileReading signal(c.signal);
            saved = save(c.sameFile ? path : target);
        }
        const SaveChangesActionOutput& output = *saved;

        EXPECT_EQ(output.getResult(), c.code);
        const std::string partial = c.sameFile ? hidden : root + "/.target.txt.oxl";
        EXPECT_EQ(output.fileName, std::optional<std::string>(partial));
        EXPECT_TRUE(std::filesystem::exists(partial));
        EXPECT_EQ(readFile(path), numberedLines(300));
        EXPECT_EQ(readFile(target), "old target\n");
        EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
        EXPECT_EQ(utils::helpers::sigIntReceived.load() + utils::helpers::sigBusReceived.load(), 0);
        EXPECT_TRUE(longOperationSignalsBlocked());
        std::filesystem::remove(partial);
    }
}

// A FIFO took the edited file's name. Opening it for reading would wait for
// a writer, and a ctrl+c could not end that wait. The save reads the file
// it holds open and never opens the FIFO; the name holds no regular file
// any more, so, as for a deleted file, the name is not replaced (the FIFO
// stays) while the document still goes to another file whole. A writer
// that opens the FIFO without waiting tells whether the save opened it
// (and so ends such a wait).
TEST_F(SaveChangesActionTest, FifoInTheEditedFilesPlaceIsNeverOpened)
{
    openDocument(numberedLines(300));
    insert(main, {1000, 0}, "INSERTED");
    const std::string expected = text(main);
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread writer([&]() {
        while (!done.load())
        {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                ++opened;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::string target = root + "/elsewhere.txt";
    const SaveChangesActionOutput inPlace = save(path);
    const SaveChangesActionOutput elsewhere = save(target);
    done = true;
    writer.join();

    EXPECT_EQ(opened.load(), 0);
    EXPECT_EQ(inPlace.getResult(), ERROR::FAILED);
    EXPECT_FALSE(inPlace.fileName.has_value());
    EXPECT_EQ(elsewhere.getResult(), ERROR::SAVED);
    EXPECT_EQ(readFile(target), expected);
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
    EXPECT_TRUE(longOperationSignalsBlocked());
}

// Root saves over files of another user: each keeps its owner and group
// (and the edited file its permissions); a file the save makes is root's.
TEST_F(SaveChangesActionTest, SaveAsRootKeepsTheOwnerOfTheFileItReplaces)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    constexpr uid_t NOBODY = 65534;
    openDocument(numberedLines(30));
    const std::string other = writeFile("other.txt", "old other\n");
    const std::string fresh = root + "/fresh.txt";
    for (const std::string& file : {path, other})
    {
        ASSERT_EQ(::chown(file.c_str(), NOBODY, NOBODY), 0);
    }
    ::chmod(path.c_str(), 0640);
    insert(main, {0, 0}, "root wrote ");
    const std::string expected = text(main);

    for (const std::string& target : {other, fresh, path})
    {
        ASSERT_EQ(save(target).getResult(), ERROR::SAVED) << target;
    }

    struct Owner
    {
        std::string file;
        uid_t uid;
    };
    for (const auto& [file, uid] : {Owner{path, NOBODY}, Owner{other, NOBODY}, Owner{fresh, 0}})
    {
        SCOPED_TRACE(file);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, uid);
        EXPECT_EQ(status.st_gid, uid);
        EXPECT_EQ(readFile(file), expected);
    }
    EXPECT_EQ(permissionsOf(path), 0640U);
}

// Files under the temporary names (the user's own, a leftover, a folder)
// are never touched: the save writes under the first free name, and leaves
// nothing of its own behind.
TEST_F(SaveChangesActionTest, FilesUnderTheTemporaryNameAreLeftAlone)
{
    openDocument("short\n");
    writeFile(".doc.txt.oxl", std::string(4000, 'z'));
    std::filesystem::create_directory(root + "/.doc.txt.1.oxl");
    insert(main, {0, 0}, "a ");

    EXPECT_EQ(save(path).getResult(), ERROR::SAVED);
    EXPECT_EQ(readFile(path), "a short\n");
    EXPECT_EQ(readFile(hidden), std::string(4000, 'z'));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/.doc.txt.1.oxl"));
    EXPECT_FALSE(std::filesystem::exists(root + "/.doc.txt.2.oxl"));
}

// The disk refuses the second piece (file size limit): the save fails with
// an exception, the edited file and the window's changes are as they were
// and no temporary file is left.
TEST_F(SaveChangesActionTest, FailedWriteLeavesTheEditedFileAndRemovesTheNewOne)
{
    openDocument(numberedLines(300));
    insert(main, {0, 0}, "changed ");
    const std::string target = writeFile("target.txt", "old target\n");

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (const std::string& where : {path, target})
    {
        try
        {
            save(where);
            ADD_FAILURE() << "the save to " << where << " did not fail";
        }
        catch (const utils::exception::OstrelRuntimeException& error)
        {
            // The message names the system's reason.
            EXPECT_NE(std::string(error.what()).find(std::strerror(EFBIG)), std::string::npos) << error.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readFile(path), numberedLines(300));
    EXPECT_EQ(readFile(target), "old target\n");
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_FALSE(std::filesystem::exists(root + "/.target.txt.oxl"));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
    EXPECT_TRUE(longOperationSignalsBlocked());
}

// The unedited ranges are copied inside the system; where the system
// refuses (from the start, or after part of the document, as a refusal or
// a copy that stops short) the save reads and writes from there on. Every
// way gives the same bytes: the document as the window shows it.
TEST_F(SaveChangesActionTest, CopiedAndFallbackPathsWriteTheSameDocument)
{
    // An insertion of the text at `at`, or without text a removal up to `to`.
    struct Edit
    {
        VP at;
        std::string text;
        VP to{0, 0};
    };
    struct Case
    {
        const char* name;
        std::vector<Edit> edits;
    };
    // 300 lines of 10 bytes in pieces of 1 KiB: piece edges at 1024, 2048.
    const std::vector<Case> cases{
        {"no edit", {}},
        {"start", {{{0, 0}, "HEAD "}, {{0, 0}, "", {3, 0}}}},
        {"end", {{{3000, 0}, "TAIL"}}},
        {"across piece edges",
         {{{1023, 0}, "A"}, {{1024, 0}, std::string(1500, 'B')}, {{2040, 0}, "", {2060, 0}}, {{2088, 0}, "C"}}},
        {"deleted tail", {{{1500, 0}, "", {3000, 0}}}},
        {"larger than its file",
         {{{0, 0}, std::string(900, 'x')},
          {{700, 0}, std::string(900, 'y')},
          {{1400, 0}, std::string(900, 'z')},
          {{2100, 0}, std::string(900, 'w')},
          {{2800, 0}, std::string(900, 'v')}}},
    };
    struct Way
    {
        const char* name;
        uint64_t allowed;
        int refusal;
        uint64_t readAllowed = UINT64_MAX;
        int readRefusal = 0;
    };
    const std::vector<Way> ways{{"system copy", UINT64_MAX, 0},
                                {"refused at once", 0, EXDEV},
                                {"unsupported after 1500 bytes", 1500, EOPNOTSUPP},
                                {"invalid after 100 bytes", 100, EINVAL},
                                {"missing call", 0, ENOSYS},
                                {"short after 2500 bytes", 2500, 0},
                                {"read fails after 1500 bytes", UINT64_MAX, 0, 1500, EIO},
                                {"read short after 700 bytes", UINT64_MAX, 0, 700, 0}};
    for (const Case& c : cases)
    {
        openDocument(numberedLines(300));
        for (const Edit& edit : c.edits)
        {
            if (edit.text.empty())
            {
                remove(edit.at, edit.to);
            }
            else
            {
                insert(edit.at, edit.text);
            }
        }
        const std::string expected = text(main);
        for (const Way& way : ways)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            auto copier = std::make_shared<ScriptedCopier>(way.allowed, way.refusal, way.readAllowed, way.readRefusal);
            const std::string target = root + "/copy.txt";

            ASSERT_EQ(save(target, nullptr, copier).getResult(), ERROR::SAVED);

            EXPECT_EQ(readFile(target), expected);
            if (way.allowed == UINT64_MAX && std::string(c.name) == "no edit")
            {
                // Nothing went through the program: the system copied it all.
                EXPECT_EQ(copier->copied, expected.size());
            }
            // Once refused, the system is not asked again in this save.
            EXPECT_LE(copier->refused, 1);
            std::filesystem::remove(target);
        }
        // A same-file save by the fallback, and the window maps the result.
        ASSERT_EQ(save(path, nullptr, std::make_shared<ScriptedCopier>(0, EXDEV)).getResult(), ERROR::SAVED);
        EXPECT_EQ(readFile(path), expected);
        EXPECT_EQ(text(main), expected);
        TearDown();
        SetUp();
    }
}

// A range is copied inside the system only where it lies as far into a
// page in the new file as in the edited one; elsewhere (after an edit that
// shifts the bytes by part of a page) it is read into the program's buffer
// and written, which the system does faster for such a range.
TEST_F(SaveChangesActionTest, OnlyRangesAsFarIntoAPageAreCopiedInsideTheSystem)
{
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::string original = numberedLines(2000); // 20,000 bytes
    struct Case
    {
        const char* name;
        uint64_t inserted;         // bytes inserted at 0
        uint64_t removedFrom;      // one byte removed there, unless 0
        bool copiesSome;           // some range copied inside the system
        bool readsSome;            // some range read and written
    };
    const std::vector<Case> cases{
        {"no edit", 0, 0, true, false},
        {"one byte inserted at 0", 1, 0, false, true},
        {"a whole page inserted at 0", page, 0, true, false},
        {"one byte in, one byte out further on", 1, 9000, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openDocument(original);
        if (c.removedFrom != 0)
        {
            remove({c.removedFrom, 0}, {c.removedFrom + 1, 0});
        }
        if (c.inserted != 0)
        {
            insert({0, 0}, std::string(c.inserted, 'i'));
        }
        const std::string expected = text(main);
        auto copier = std::make_shared<ScriptedCopier>(UINT64_MAX, 0);
        const std::string target = root + "/copy.txt";

        ASSERT_EQ(save(target, nullptr, copier).getResult(), ERROR::SAVED);

        EXPECT_EQ(readFile(target), expected);
        EXPECT_EQ(copier->copied > 0, c.copiesSome) << copier->copied;
        EXPECT_EQ(copier->read > 0, c.readsSome) << copier->read;
        // Every byte of the file went one of the two ways.
        EXPECT_EQ(copier->copied + copier->read, original.size() - (c.removedFrom != 0 ? 1 : 0));
        TearDown();
        SetUp();
    }
}

// After a range copied inside the system ends part-way into a piece, the
// bytes read into the program fill that piece only up to its end: every
// later write starts at a multiple of the piece size in the new file, so
// it fills the file's pages whole.
TEST_F(SaveChangesActionTest, WritesAfterACopyStartAtPieceBoundariesOfTheNewFile)
{
    const uint64_t piece = action::DocumentRangesWriter::PIECE_BYTES;
    const std::string original = numberedLines(50000); // about 4 pieces
    // Chunks of 3 KiB: the storage's reads end elsewhere than pieces do.
    settings.reset();
    settings = std::make_unique<SettingsScope>(screen.hex, R"({"storage": ")" + root + R"(/store", "relax": "3KB"})");
    openDocument(original);
    // Bytes 0-4,999 lie alike in both files and are copied; one byte
    // inserted at 5,000 shifts the rest off the page.
    insert(main, {5000, 0}, "i");
    const std::string expected = text(main);
    auto copier = std::make_shared<ScriptedCopier>(UINT64_MAX, 0);
    const std::string target = root + "/copy.txt";

    ASSERT_EQ(save(target, nullptr, copier).getResult(), ERROR::SAVED);

    EXPECT_EQ(readFile(target), expected);
    EXPECT_EQ(copier->copied, 5000U);
    // A byte of the edited file at offset o lands at o + 1 in the new one:
    // at each multiple of the piece size a piece was written out, and the
    // read that went on started there (the reads otherwise follow the
    // storage's chunks, which end elsewhere).
    const auto& reads = copier->readOffsets;
    for (uint64_t end = piece; end < expected.size(); end += piece)
    {
        EXPECT_NE(std::find(reads.begin(), reads.end(), static_cast<off_t>(end - 1)), reads.end())
            << "no piece ends at " << end;
    }
}

// A copy that fails for a reason other than missing support (a failing
// disk) fails the save, as a failed write does: nothing replaced, no file
// left behind.
TEST_F(SaveChangesActionTest, FailingSystemCopyFailsTheSave)
{
    openDocument(numberedLines(300));
    // At the end: the ranges before it are copied inside the system.
    insert(main, {3000, 0}, " changed");
    for (const std::string& where : {path, root + "/target.txt"})
    {
        try
        {
            save(where, nullptr, std::make_shared<ScriptedCopier>(500, EIO));
            ADD_FAILURE() << "the save to " << where << " did not fail";
        }
        catch (const utils::exception::OstrelRuntimeException& error)
        {
            EXPECT_NE(std::string(error.what()).find(std::strerror(EIO)), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(readFile(path), numberedLines(300));
    EXPECT_FALSE(std::filesystem::exists(root + "/target.txt"));
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_FALSE(std::filesystem::exists(root + "/.target.txt.oxl"));
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
}
// Lines appended to the file, or the file rewritten in place, while the
// save reads it: the document written lacks them, so it does not take the
// name. The file keeps what was written to it, the window its changes, and
// the next save over the name asks first.
TEST_F(SaveChangesActionTest, FileChangedDuringTheSaveIsNotReplaced)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> change;
        std::string after;
    };
    const std::string original = numberedLines(300);
    const std::vector<Case> cases{
        {"appended", [](const std::string& file) { std::ofstream(file, std::ios::app) << "APPENDED\n"; },
         original + "APPENDED\n"},
        {"rewritten in place",
         [](const std::string& file) {
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write("LINE", 4);
         },
         "LINE" + original.substr(4)},
        {"replaced by another file",
         [](const std::string& file) {
             std::ofstream(file + ".other") << "ANOTHER\n";
             std::filesystem::rename(file + ".other", file);
         },
         "ANOTHER\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openDocument(original);
        remove(main, {0, 0}, {1, 0});
        ino_t changed = 0;
        auto copier = std::make_shared<ActingCopier>([&](int call) {
            if (call == 2)
            {
                c.change(path);
                changed = inodeOf(path);
            }
        });

        const SaveChangesActionOutput output = save(path, nullptr, copier);

        EXPECT_EQ(output.getResult(), ERROR::FAILED);
        EXPECT_EQ(output.reason, std::optional<std::u32string>(utils::datatypes::Strings::FILE_CHANGED_DURING_SAVING));
        EXPECT_EQ(inodeOf(path), changed);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_FALSE(std::filesystem::exists(hidden));
        EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
        EXPECT_TRUE(main->getStorage()->wasConcurrentlyModified());
        TearDown();
        SetUp();
    }
}

// Another file under the name before the save began (another run's save,
// made while this one's question waited): the window's document stands on
// the file it read, so the other file is not replaced, until the user
// agrees to replace it as it is.
TEST_F(SaveChangesActionTest, FileReplacedBeforeTheSaveIsReplacedOnlyAsAgreed)
{
    openDocument(numberedLines(30));
    insert(main, {0, 0}, "mine ");
    const std::string expected = text(main);
    writeFile("other.txt", "theirs\n");
    std::filesystem::rename(root + "/other.txt", path);

    EXPECT_EQ(save(path).reason, std::optional<std::u32string>(utils::datatypes::Strings::FILE_CHANGED_DURING_SAVING));
    EXPECT_EQ(readFile(path), "theirs\n");
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_TRUE(main->getStorage()->wasConcurrentlyModified());

    auto action = std::make_unique<SaveChangesAction>(
        SaveChangesActionInput(orchestrator, factory, main->getUUID(false), main->getBufferFiller(),
                               main->getStorage(), manager, path, visitor, changes, U"Saving to current file"));
    action->expectTarget(action::AgreedTarget::asFoundAt(path));
    EXPECT_EQ(action->execute(std::make_shared<utils::Filesystem>()).getResult(), ERROR::SAVED);
    EXPECT_EQ(readFile(path), expected);
}

// A name that holds no file (a FIFO, a device, a socket) is never replaced
// by a save to it, also behind a link: the save fails and says what is
// there.
TEST_F(SaveChangesActionTest, NameThatHoldsNoFileIsNeverReplaced)
{
    openDocument(numberedLines(30));
    insert(main, {0, 0}, "edit ");
    struct Case
    {
        std::string name;
        std::u32string reason;
    };
    std::vector<Case> cases{{"fifo", utils::datatypes::Strings::CANNOT_OVERRIDE_FIFO},
                            {"socket", utils::datatypes::Strings::CANNOT_OVERRIDE_SOCKET},
                            {"link", utils::datatypes::Strings::CANNOT_OVERRIDE_FIFO}};
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink((root + "/fifo").c_str(), (root + "/link").c_str()), 0);
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::mknod((root + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back({"null", utils::datatypes::Strings::CANNOT_OVERRIDE_CHARACTER_DEVICE});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct stat before {};
        ASSERT_EQ(::lstat((root + "/" + c.name).c_str(), &before), 0);

        const SaveChangesActionOutput output = save(root + "/" + c.name);

        EXPECT_EQ(output.getResult(), ERROR::FAILED);
        EXPECT_EQ(output.reason, std::optional<std::u32string>(c.reason));
        struct stat after {};
        ASSERT_EQ(::lstat((root + "/" + c.name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    ::close(sock);
    EXPECT_TRUE(orchestrator->isAnyChangesMade(main->getUUID(false)));
}

// The holes of a sparse file stay holes, whether its ranges keep their
// places (an edit at the end) or all move (an edit at the start).
TEST_F(SaveChangesActionTest, HolesOfASparseFileStayHoles)
{
    constexpr uint64_t MIB = 1 << 20;
    for (const bool atStart : {false, true})
    {
        SCOPED_TRACE(atStart ? "edit at the start" : "edit at the end");
        openDocument("head\n");
        std::filesystem::resize_file(path, 16 * MIB);
        std::ofstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(16 * MIB - 5).write("tail\n", 5);
        main->getStorage()->reload(false);
        if (atStart)
        {
            remove(main, {0, 0}, {1, 0});
        }
        else
        {
            remove(main, {16 * MIB - 5, 0}, {16 * MIB - 4, 0});
        }

        ASSERT_EQ(save(path).getResult(), ERROR::SAVED);

        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(static_cast<uint64_t>(status.st_size), 16 * MIB - 1);
        EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, MIB);
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string head(5, '?');
        std::string tail(5, '?');
        EXPECT_EQ(::pread(fd, head.data(), 5, 0), 5);
        EXPECT_EQ(::pread(fd, tail.data(), 5, static_cast<off_t>(16 * MIB - 6)), 5);
        ::close(fd);
        EXPECT_EQ(head, atStart ? std::string("ead\n\0", 5) : std::string("head\n"));
        EXPECT_EQ(tail, atStart ? std::string("tail\n") : std::string("\0ail\n", 5));
        TearDown();
        SetUp();
    }
}
} // namespace
} // namespace ostrel::test
