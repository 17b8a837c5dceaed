// The key loop's one recovery point: a command that ctrl+c cuts short, or
// that fails in any way, leaves the editor running in read mode with the
// window, its edits and the keys working and the cause in the bottom bar;
// and interruption state left over from before a command cuts nothing short.
#include "tests/app/KeyLoopFixture.h"

#include "core/Exceptions.h"
#include "core/Signals.h"
#include "document/FileStorage.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using utils::exception::OstrelInterruptedException;
using utils::exception::OstrelRuntimeException;

// A file storage whose next read fails while a fault is armed (once).
class FailingStorage : public utils::storage::FileStorage
{
public:
    using FileStorage::FileStorage;

    void readChunk(std::vector<char>& buffer, uint64_t n, bool complete) override
    {
        failIfArmed();
        FileStorage::readChunk(buffer, n, complete);
    }
    void readChunkAsString(std::string& out, uint64_t n, bool complete) override
    {
        failIfArmed();
        FileStorage::readChunkAsString(out, n, complete);
    }
    void appendChunk(std::vector<char>& buffer, uint64_t n, bool complete) override
    {
        failIfArmed();
        FileStorage::appendChunk(buffer, n, complete);
    }
    char32_t getCharacterAtPos(uint64_t position) override
    {
        failIfArmed();
        return FileStorage::getCharacterAtPos(position);
    }
    std::string getLine() override
    {
        failIfArmed();
        return FileStorage::getLine();
    }

    // Throws the failure; set before the loop runs.
    std::function<void()> fault;
    // Armed while the loop waits for a key.
    std::atomic<bool> armed{false};

private:
    void failIfArmed()
    {
        if (armed.exchange(false))
        {
            fault();
        }
    }
};

// A file storage that, while armed, has its file changed on disk right after
// a reload took it in (once): the reads that follow find it otherwise than
// the window takes it to be, as when another program truncates a log or
// rotates it (the moment between the rename and the making of the new log)
// while a key is handled.
class ChangedUnderReadsStorage : public utils::storage::FileStorage
{
public:
    using FileStorage::FileStorage;

    std::optional<std::pair<uint64_t, uint64_t>> reload(bool unsavedEdits) override
    {
        auto sizes = FileStorage::reload(unsavedEdits);
        if (armed.exchange(false))
        {
            change(getName());
        }
        return sizes;
    }

    std::function<void(const std::string&)> change;
    std::atomic<bool> armed{false};
};

class KeyStrokeRecoveryTest : public KeyLoopFixture
{
protected:
    void TearDown() override
    {
        KeyLoopFixture::TearDown();
        utils::helpers::resetInterruptionState();
    }

    // The first cells of the bottom bar, as shown.
    std::u32string barText(size_t count)
    {
        const auto bar = manager->getBottomBarWindow(id);
        WINDOW* handle = dynamic_cast<windows::NCursesWindow*>(manager->getSubWindow(*bar)->getLibraryWindowHandler())
                             ->getWrapper()
                             ->getWindowHandle();
        const std::wstring row = rowText(handle, 0, 0, static_cast<int>(count));
        return std::u32string(row.begin(), row.end());
    }

    // The signals blocked on the thread (the status line's mask).
    static unsigned long blockedSignals(pid_t thread)
    {
        std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/status");
        std::string line;
        while (std::getline(file, line))
        {
            if (line.rfind("SigBlk:", 0) == 0)
            {
                return std::stoul(line.substr(7), nullptr, 16);
            }
        }
        return ~0ul;
    }
};

TEST_F(KeyStrokeRecoveryTest, FailedCommandLeavesTheEditorRunningWithItsEditsAndTheCauseShown)
{
    struct Case
    {
        const char* name;
        std::function<void()> fault;
        std::u32string message;
        // The command that fails, and the text after 'x' once it failed: a
        // removal leaves the cursor on the position after its start.
        std::string command;
        std::string text;
    };
    const Case cases[] = {
        {"interrupted scan", [] { throw OstrelInterruptedException(""); }, U"Interrupted", "$",
         "EDITbc def\nline two\n"},
        {"interrupted removal", [] { throw OstrelInterruptedException(""); }, U"Interrupted", "dw",
         "EDITac def\nline two\n"},
        {"failed read", [] { throw OstrelRuntimeException("Could not read doc.txt :", "Input/output error"); },
         U"Could not read doc.txt : Input/output error", "$", "EDITbc def\nline two\n"},
        {"failed removal", [] { throw std::runtime_error("No space left on device"); },
         U"No space left on device", "dw", "EDITac def\nline two\n"},
        // A cause with no words of its own is unknown, never "std::exception".
        {"bare exception", [] { throw std::exception(); }, U"Unknown problem occured", "$",
         "EDITbc def\nline two\n"},
        {"no exception at all", [] { throw 42; }, U"Unknown problem occured", "w", "EDITbc def\nline two\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FailingStorage> storage;
        openStorage = [&storage](const std::string& file) {
            storage = std::make_shared<FailingStorage>(file, true);
            return storage;
        };
        start("abc def\nline two\n");
        storage->fault = c.fault;
        const pid_t loopThread = static_cast<pid_t>(::syscall(SYS_gettid));
        std::u32string shown;
        OSTREL_MODE mode = OSTREL_MODE::WRITE;
        unsigned long blocked = ~0ul;
        int32_t interruptFlag = -1;
        // The tab after Esc does nothing; without it the loop's wait for what
        // may follow Esc would look like a wait for the next key.
        run("iEDIT\x1b\t", {{[&] { storage->armed = true; }, c.command},
                          {[&] {
                               shown = barText(c.message.size());
                               mode = currentOstrelMode;
                               blocked = blockedSignals(loopThread);
                               interruptFlag = utils::helpers::sigIntReceived.load();
                           },
                           "x"},
                          {{}, QUIT}});
        EXPECT_FALSE(storage->armed) << "the command read nothing";
        EXPECT_EQ(c.message, shown);
        EXPECT_EQ(OSTREL_MODE::READ, mode);
        EXPECT_EQ(0u, blocked & ((1ul << (SIGINT - 1)) | (1ul << (SIGBUS - 1)))) << "signals left blocked";
        EXPECT_EQ(0, interruptFlag);
        // The typed edit stays, and the next key ran.
        EXPECT_EQ(c.text, text());
        EXPECT_TRUE(exitOstrel);
        TearDown();
        SetUp();
    }
}

TEST_F(KeyStrokeRecoveryTest, InterruptionLeftOverFromBeforeACommandCutsNothingShort)
{
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"flag set by a ctrl+c while no command ran", [] { utils::helpers::sigIntReceived = 1; }},
        {"ctrl+c pending while the signal was blocked",
         [] {
             utils::helpers::blockSignals(false);
             ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGINT);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        start("abc def ghi\n");
        c.leave();
        run("$");
        EXPECT_EQ(VP(10, 0), cursor());
        TearDown();
        SetUp();
    }
}

TEST_F(KeyStrokeRecoveryTest, AFileChangedUnderAKeysReadsKeepsTheModeAndEveryTypedKey)
{
    // The log changes while the redraw after the typed "cd" reads line 40:
    // the text typed before and after is one run, in write mode all along,
    // and nothing says a command failed.
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> change;
        // Run before the keys after the change ("ef").
        std::function<void(const std::string&)> then;
        std::function<std::string()> expected;
    };
    const Case cases[] = {
        {"cut to its first 10 lines: the run goes after the new end",
         [](const std::string& name) { std::filesystem::resize_file(name, lineStart(10).first); }, {},
         [] { return numberedLines(10) + "abcdef"; }},
        {"renamed away, the new log made after the next key: the window goes on over the file it read",
         [](const std::string& name) { std::filesystem::rename(name, name + ".1"); },
         [](const std::string& name) { std::ofstream(name) << "new\n"; },
         [] { return numberedLines(50).insert(lineStart(40).first, "abcdef"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ChangedUnderReadsStorage> storage;
        openStorage = [&storage](const std::string& file) {
            storage = std::make_shared<ChangedUnderReadsStorage>(file, true);
            return storage;
        };
        start(numberedLines(50), {.bottomBar = true});
        storage->change = c.change;
        moveTo(lineStart(40));
        OSTREL_MODE mode = OSTREL_MODE::READ;
        std::u32string shown;
        run("iab", {{[&] { storage->armed = true; }, "cd"},
                    {[&] {
                         if (c.then)
                         {
                             c.then(storage->getName());
                         }
                         mode = currentOstrelMode;
                         shown = barText(40);
                     },
                     "ef\x1b\t"},
                    {{}, QUIT}});
        EXPECT_FALSE(storage->armed) << "no reload took the file in";
        EXPECT_EQ(OSTREL_MODE::WRITE, mode);
        // Neither read's failure ("… was shortened on disk …", "File : … don't exist").
        for (const std::u32string failure : {U"shortened", U"exist"})
        {
            EXPECT_EQ(std::u32string::npos, shown.find(failure)) << std::string(shown.begin(), shown.end());
        }
        EXPECT_EQ(c.expected(), text());
        TearDown();
        SetUp();
    }
}
} // namespace
} // namespace ostrel::test
