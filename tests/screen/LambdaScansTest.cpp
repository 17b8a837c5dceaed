#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"
#include "document/FileStorageFactory.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using utils::Utf8Util;
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;
using utils::helpers::sigBusReceived;
using utils::helpers::sigIntReceived;
using windows::MainWindowInterface;
using windows::WindowsManager;
using VP = VirtualPosition;
using Found = std::optional<std::pair<VP, char32_t>>;

// Pieces of 1024 bytes (the smallest relaxed size): the document below
// spans seven of them, with multi-byte characters, runs and deletions lying
// across their borders.
constexpr const char* RELAX = "1KB";

std::string documentText()
{
    std::string text;
    for (int line = 0; line < 300; ++line)
    {
        text += "w\xC3\xA9rd " + std::to_string(line) + " \xE2\x82\xAC{x}\xF0\x9F\x98\x80 end\n";
    }
    return text;
}

// One whole character of the merged document and where it starts.
struct Character
{
    VP position;
    char32_t value;
};

class LambdaScansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-scans-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
        settings = std::make_unique<SettingsScope>(
            false, R"({"storage": ")" + root + R"(/store", "relax": ")" + RELAX + R"("})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        model = std::make_unique<DocumentModel>(documentText());
        // Runs with multi-byte characters and deletions over runs and file bytes.
        model->insert(11, 0, "\xC3\xA9(").insert(41, 0, "Q\xE2\x82\xAC").insert(42, 0, "}}").insert(1023, 0, "\xC3\xA9(");
        model->remove({3, 0}, {5, 0}).remove({11, 2}, {12, 0}).remove({41, 0}, {41, 1}).remove({70, 0}, {73, 0}).remove({2055, 0}, {2058, 0});

        const std::string path = root + "/doc.txt";
        std::ofstream(path) << model->file;
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                              std::shared_ptr<utils::logger::FileLogPolicy>());
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory), model->window);
        MainWindowInterface::setPrintingOrchestrator(model->orchestrator);
        blockSignalsLikeStartUpLeftThem();
    }

    void TearDown() override
    {
        main.reset();
        manager.reset();
        MainWindowInterface::setPrintingOrchestrator(nullptr);
        terminal.reset();
        settings.reset();
        model.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
        utils::helpers::blockSignals(true);
    }

    static void blockSignalsLikeStartUpLeftThem() { utils::helpers::blockSignals(true); }

    // The merged document as whole characters, from the plain model.
    std::vector<Character> characters() const
    {
        std::vector<Character> result;
        const auto visible = model->visible();
        for (uint64_t i = 0; i < visible.size();)
        {
            std::string bytes;
            for (uint64_t k = i; k < visible.size() && k < i + 4; ++k)
            {
                bytes += visible[k].value;
            }
            const uint64_t length = Utf8Util::getCharacterBytesTaken(bytes, false);
            char32_t value = 0;
            for (uint64_t k = 0; k < length; ++k)
            {
                value |= static_cast<char32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
            }
            result.push_back({visible[i].position, value});
            i += length;
        }
        return result;
    }

    Found findNext(VP start, std::function<bool(char32_t)> predicate, bool skipFirst)
    {
        return Lambda::findNext(start, std::move(predicate), model->orchestrator, model->window, model->storage,
                                manager, skipFirst, true);
    }
    Found findNthNext(VP start, std::function<bool(char32_t)> predicate, uint64_t n, bool skipFirst)
    {
        return Lambda::findNthNext(start, std::move(predicate), model->orchestrator, model->window,
                                   model->storage, manager, n, skipFirst, true);
    }
    Found findPrevious(VP start, std::function<bool(char32_t)> predicate)
    {
        return Lambda::findPrevious(start, std::move(predicate), model->orchestrator, model->window,
                                    model->storage, manager, true);
    }

    static bool sigIntBlocked()
    {
        sigset_t current;
        sigemptyset(&current);
        pthread_sigmask(SIG_BLOCK, nullptr, &current);
        return sigismember(&current, SIGINT) == 1;
    }

    // What every exit of a scan leaves behind.
    static void expectCleanExit()
    {
        EXPECT_EQ(wgetdelay(stdscr), -1);
        EXPECT_TRUE(sigIntBlocked());
        EXPECT_EQ(sigIntReceived.load(), 0);
        EXPECT_EQ(sigBusReceived.load(), 0);
    }

    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::unique_ptr<DocumentModel> model;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<WindowsManager> manager;
    std::shared_ptr<MainWindowInterface> main;
};

struct PredicateCase
{
    const char* name;
    std::function<bool(char32_t)> predicate;
};

std::vector<PredicateCase> predicateCases()
{
    return {
        {"newLine", Lambda::isNewLineChar},
        {"multiByteE9", [](char32_t c) { return c == 0xA9C3; }},
        {"euro", [](char32_t c) { return c == 0xAC82E2; }},
        {"closingBracket", Lambda::isClosingBracket},
        {"fourByte", [](char32_t c) { return c == 0x80989FF0; }},
    };
}

// Scans from many character starts, checked against the plain model:
// the whole-character match and its position, also when a character, run
// or deletion lies across a piece border.
TEST_F(LambdaScansTest, ScansFromManyPositionsMatchThePlainModel)
{
    ASSERT_EQ(configuration->getMemoryBytesRelaxed(), 1024U);
    const std::vector<Character> document = characters();
    ASSERT_GT(model->visible().size(), 6U * 1024U);
    // Starts spread over the document, near its end and at its end.
    std::vector<uint64_t> starts;
    for (uint64_t from = 0; from < document.size(); from += 37)
    {
        starts.push_back(from);
    }
    starts.insert(starts.end(), {document.size() - 2, document.size() - 1, document.size()});
    for (const auto& [name, predicate] : predicateCases())
    {
        SCOPED_TRACE(name);
        for (uint64_t from : starts)
        {
            const VP start = from < document.size() ? document[from].position : model->end();
            SCOPED_TRACE("from character " + std::to_string(from));

            std::vector<uint64_t> matchesFrom;
            for (uint64_t i = from; i < document.size(); ++i)
            {
                if (predicate(document[i].value))
                {
                    matchesFrom.push_back(i);
                }
            }
            auto expectAt = [&](const Found& found, std::optional<uint64_t> index) {
                ASSERT_EQ(found.has_value(), index.has_value());
                if (index)
                {
                    EXPECT_EQ(found->first, document[*index].position);
                    EXPECT_EQ(found->second, document[*index].value);
                }
            };
            auto nth = [&](uint64_t n, uint64_t skip) -> std::optional<uint64_t> {
                uint64_t seen = 0;
                for (uint64_t i : matchesFrom)
                {
                    if (i >= from + skip && ++seen == n)
                    {
                        return i;
                    }
                }
                return std::nullopt;
            };

            expectAt(findNext(start, predicate, false), nth(1, 0));
            expectAt(findNext(start, predicate, true), from < document.size() ? nth(1, 1) : std::nullopt);
            expectAt(findNthNext(start, predicate, 3, false), nth(3, 0));

            std::optional<uint64_t> previous;
            for (uint64_t i = 0; i < from; ++i)
            {
                if (predicate(document[i].value))
                {
                    previous = i;
                }
            }
            expectAt(findPrevious(start, predicate), previous);
        }
    }
    expectCleanExit();
}

// Long scans that count a four-byte character over several pieces, from
// starts that move the piece borders through every byte of a line: a
// character cut by a border must still be read whole, forwards and
// backwards.
TEST_F(LambdaScansTest, CountedMatchesOverSeveralPiecesSurvivePieceBorders)
{
    const std::vector<Character> document = characters();
    auto isFourByte = [](char32_t c) { return c == 0x80989FF0; };
    constexpr uint64_t COUNT = 100;
    for (uint64_t shift = 0; shift < 23; ++shift)
    {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const uint64_t forwardFrom = shift;
        std::optional<uint64_t> expected;
        uint64_t seen = 0;
        for (uint64_t i = forwardFrom; i < document.size() && !expected; ++i)
        {
            if (isFourByte(document[i].value) && ++seen == COUNT)
            {
                expected = i;
            }
        }
        ASSERT_TRUE(expected.has_value());
        Found found = findNthNext(document[forwardFrom].position, isFourByte, COUNT, false);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->first, document[*expected].position);

        const uint64_t backwardFrom = document.size() - shift;
        expected.reset();
        seen = 0;
        for (uint64_t i = backwardFrom; i-- > 0 && !expected;)
        {
            if (isFourByte(document[i].value) && ++seen == COUNT)
            {
                expected = i;
            }
        }
        ASSERT_TRUE(expected.has_value());
        auto counted = std::make_shared<uint64_t>(0);
        found = findPrevious(backwardFrom < document.size() ? document[backwardFrom].position : model->end(),
                             [counted, isFourByte](char32_t c) { return isFourByte(c) && ++*counted == COUNT; });
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->first, document[*expected].position);
        EXPECT_EQ(found->second, char32_t{0x80989FF0});
    }
}

TEST_F(LambdaScansTest, NthZeroNeverMatchesAndNotFoundLeavesTheTerminalBlocking)
{
    const VP start = model->visible().front().position;
    EXPECT_FALSE(findNthNext(start, [](char32_t) { return true; }, 0, false).has_value());
    expectCleanExit();
    EXPECT_FALSE(findPrevious(start, [](char32_t) { return true; }).has_value());
    expectCleanExit();
    EXPECT_FALSE(findNext(model->end(), [](char32_t) { return true; }, false).has_value());
    expectCleanExit();
}

// A resize during a scan rebuilds the windows, shows the busy mode and the
// scan goes on; other keys typed meanwhile are dropped. Keys are looked at
// every few milliseconds: the characters are tested slowly here, so that
// the scan lasts long enough to look twice.
TEST_F(LambdaScansTest, ResizeDuringAScanRebuildsWindowsAndTheScanGoesOn)
{
    currentOstrelMode = OSTREL_MODE::READ;
    // The key first, read and dropped by the scan's first look; the resize
    // at its next look (a rebuild of the screen keeps what is still typed).
    // The clock is read every 1024 characters: 200 lines take three looks.
    ungetch(KEY_RESIZE);
    ungetch('k');
    const std::vector<Character> document = characters();
    constexpr uint64_t LINES = 200;
    auto slowNewLine = [](char32_t c) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return Lambda::isNewLineChar(c);
    };
    const Found found = findNthNext(document.front().position, slowNewLine, LINES, false);
    ASSERT_TRUE(found.has_value());
    uint64_t newLine = 0;
    for (uint64_t seen = 0; seen < LINES; ++newLine)
    {
        seen += document[newLine].value == U'\n' ? 1 : 0;
    }
    EXPECT_EQ(found->first, document[newLine - 1].position);
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::WORKING);
    expectCleanExit();
    wtimeout(stdscr, 0);
    EXPECT_EQ(wgetch(stdscr), ERR); // both keys were taken by the scan
    wtimeout(stdscr, -1);
}

// A short scan does not stop to read keys: what is typed meanwhile is left
// for the key loop.
TEST_F(LambdaScansTest, ShortScanLeavesTypedKeysAlone)
{
    ungetch('k');
    const std::vector<Character> document = characters();
    ASSERT_TRUE(findNext(document.front().position, Lambda::isNewLineChar, false).has_value());
    wtimeout(stdscr, 0);
    EXPECT_EQ(wgetch(stdscr), 'k');
    wtimeout(stdscr, -1);
}

// Ctrl-C during a scan: "Interrupted" in the bottom bar, the signals blocked
// and their flags cleared, OstrelInterruptedException to the caller. A
// ctrl+c typed before the scan (pending while the signals were blocked, as
// at an idle moment) does not stop it.
TEST_F(LambdaScansTest, SigIntDuringAScanInterruptsIt)
{
    manager->addNCursesBottomBarWindow(main);
    manager->addNCursesProgressWindow(main);
    const VP start = model->visible().front().position;
    uint64_t tested = 0;
    auto raiseOnTenth = [&tested](char32_t) {
        if (++tested == 10)
        {
            std::raise(SIGINT);
        }
        return false;
    };
    EXPECT_THROW(findNext(start, raiseOnTenth, false), utils::exception::OstrelInterruptedException);
    expectCleanExit();

    const auto bottomBar = manager->getBottomBarWindow(model->window);
    ASSERT_TRUE(bottomBar.has_value());
    WINDOW* bar = static_cast<windows::NCursesWindow*>(manager->getSubWindow(*bottomBar)->getLibraryWindowHandler())
                      ->getWrapper()
                      ->getWindowHandle();
    EXPECT_EQ(rowText(bar, 0, 0, 11), L"Interrupted");

    // Raised while blocked, before the scan: the scan runs to its end.
    std::raise(SIGINT);
    uint64_t calls = 0;
    EXPECT_FALSE(findPrevious(model->end(),
                              [&calls](char32_t) {
                                  ++calls;
                                  return false;
                              })
                     .has_value());
    EXPECT_EQ(calls, characters().size());
    expectCleanExit();
}
} // namespace
} // namespace ostrel::test
