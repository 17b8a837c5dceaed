// Typing bursts on a real terminal (pseudo-terminal): batches and undo
// records, continued bursts, backspace inside a burst, breakpoints behind
// typed text; pastes the terminal marks, and ctrl+c during one.
#include "tests/app/KeyLoopFixture.h"

#include "core/Exceptions.h"
#include "core/KeyCodes.h"
#include "core/Signals.h"
#include "document/ChangesStack.h"
#include "input/KeyReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using namespace keyloop;

class KeyStrokeWriteTest : public KeyLoopFixture
{
protected:
    void SetUp() override
    {
        KeyLoopFixture::SetUp();
        start("abcdef\nghijkl\n", {.bottomBar = true});
        currentOstrelMode = OSTREL_MODE::WRITE;
    }

    // One burst: the first key, the rest waiting on the terminal.
    void burst(const std::string& keys)
    {
        typeAndAwait(keys.substr(1));
        keyStroke->addNewCharacter(static_cast<unsigned char>(keys[0]), window, *bottomBar);
    }

    // The key the loop reads next in write mode.
    char32_t nextKey()
    {
        return keyStroke->keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler());
    }

    // Pops every undo record; their number.
    int undoRecords()
    {
        int n = 0;
        while (keyStroke->changesStack->undoChange(id))
        {
            ++n;
        }
        return n;
    }
};
// The markers the terminal puts around a paste.
const std::string START = "\x1b[200~";
const std::string END = "\x1b[201~";
} // namespace

TEST_F(KeyStrokeWriteTest, LongPasteIsInsertedInBatchesAsOneUndoRecord)
{
    burst(std::string(2500, 'q'));
    EXPECT_EQ(2500u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_EQ(2500u, keyStroke->printingOrchestrator->getNumberOfChangesBytesAtPos(0, id));
    EXPECT_EQ(VP(0, 2500), cursor());
    EXPECT_TRUE(keyStroke->typedBytes.empty());
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    EXPECT_EQ(1, undoRecords());
}

TEST_F(KeyStrokeWriteTest, BurstContinuesThePreviousOneOnlyRightAfterIt)
{
    struct Case
    {
        const char* name;
        std::string first;
        std::chrono::milliseconds age; // of the first burst's end when the second starts
        int records;
    };
    const Case cases[] = {
        {"two keys, just now", "ab", std::chrono::milliseconds(0), 1},
        {"two keys, long ago", "ab", std::chrono::milliseconds(1000), 2},
        {"one key, just now", "a", std::chrono::milliseconds(0), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        burst(c.first);
        KeyStroke::typingBurst.endTime = std::chrono::steady_clock::now() - c.age;
        burst("cd");
        const uint64_t n = c.first.size() + 2;
        EXPECT_EQ(n, keyStroke->printingOrchestrator->getNumberOfChangesBytesAtPos(0, id));
        EXPECT_EQ(VP(0, n), cursor());
        EXPECT_EQ(c.records, undoRecords());
    }
}

TEST_F(KeyStrokeWriteTest, BurstAfterABackspaceStartsANewRecord)
{
    // Growing the top record would grow the removal: it must not happen.
    burst("ab");
    keyStroke->backspaceHandler(window);
    KeyStroke::typingBurst.endTime = std::chrono::steady_clock::now();
    ASSERT_NO_THROW(burst("cd"));
    EXPECT_EQ(4u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_EQ(1u, keyStroke->printingOrchestrator->getTotalBytesOfDeletions(id));
    EXPECT_EQ(VP(0, 4), cursor());
    EXPECT_EQ(3, undoRecords());
}

TEST_F(KeyStrokeWriteTest, BackspaceInsideABurstDeletesTheLastTypedCharacter)
{
    burst("ab\x7f");
    EXPECT_EQ(2u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_TRUE(keyStroke->printingOrchestrator->isCharAtPosDeleted(VP(0, 1), id));
    EXPECT_FALSE(keyStroke->printingOrchestrator->isCharAtPosDeleted(VP(0, 0), id));
    EXPECT_EQ(VP(0, 2), cursor());
    KeyStroke::typingBurst.endTime = std::chrono::steady_clock::now();
    ASSERT_NO_THROW(burst("cd"));
    EXPECT_EQ(3, undoRecords());
}

TEST_F(KeyStrokeWriteTest, BurstAfterTheCursorMovedStartsAtTheCursor)
{
    burst("ab");
    moveTo({7, 0});
    KeyStroke::typingBurst.endTime = std::chrono::steady_clock::now();
    burst("cd");
    EXPECT_EQ(2u, keyStroke->printingOrchestrator->getNumberOfChangesBytesAtPos(7, id));
    EXPECT_EQ(2u, keyStroke->printingOrchestrator->getNumberOfChangesBytesAtPos(0, id));
    EXPECT_EQ(2, undoRecords());
}

TEST_F(KeyStrokeWriteTest, EscInsideABurstInsertsTheTextThenLeavesWriteMode)
{
    keyStroke->openedLineIndentation.emplace(VP(0, 0), VP(0, 0));
    burst("xy\x1bzz");
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_EQ(2u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_FALSE(keyStroke->openedLineIndentation);
}

TEST_F(KeyStrokeWriteTest, NulInsertsNothingButEmptiesTheRedoStack)
{
    burst("ab");
    ASSERT_TRUE(keyStroke->changesStack->undoChange(id));
    ASSERT_FALSE(keyStroke->changesStack->isRedoStackEmpty(id));
    keyStroke->openedLineIndentation.emplace(VP(0, 0), VP(0, 1));
    keyStroke->addNewCharacter(0, window, *bottomBar);
    EXPECT_TRUE(keyStroke->changesStack->isRedoStackEmpty(id));
    EXPECT_FALSE(keyStroke->openedLineIndentation);
    EXPECT_EQ(2u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
}

TEST_F(KeyStrokeWriteTest, TypedTextMovesBreakpointsBehindIt)
{
    moveTo({7, 0});
    auto& list = KeyStroke::breakPoints[id];
    list = {VP(2, 0), VP(7, 0), VP(9, 0)};
    KeyStroke::currentBreakPoint.insert_or_assign(id, std::next(list.begin()));
    burst("xyz");
    EXPECT_EQ((KeyStroke::BreakPointList{VP(2, 0), VP(7, 3), VP(9, 0)}), list);
    EXPECT_EQ(VP(7, 3), *KeyStroke::currentBreakPoint.at(id));
}

TEST_F(KeyStrokeWriteTest, FunctionKeysTypeNothingAndKeypadEnterANewline)
{
    // Page Down (338 would otherwise type its low byte 'R') and keypad Enter
    // (343, low byte 'W').
    burst("a\x1b[6~b\x1bOMc");
    EXPECT_EQ(4u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_EQ(VP(0, 4), cursor());
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
}

TEST_F(KeyStrokeWriteTest, KeysThatStartWritingEnterWriteMode)
{
    currentOstrelMode = OSTREL_MODE::READ;
    KeyStroke::lastCommand[id] = Command::MOVE_TO_FILE_END;
    keyStroke->startWritingAtCursor(window, *bottomBar);
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    EXPECT_EQ(VP(0, 0), cursor());

    // A line opened below an unindented line: only a newline, nothing to
    // remove again; breakpoints behind the insertion point move.
    currentOstrelMode = OSTREL_MODE::READ;
    auto& list = KeyStroke::breakPoints[id];
    list = {VP(7, 0)};
    KeyStroke::currentBreakPoint.insert_or_assign(id, list.begin());
    keyStroke->openLineAndStartWriting(window, *bottomBar, false);
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    ASSERT_TRUE(keyStroke->openedLineIndentation);
    EXPECT_EQ(keyStroke->openedLineIndentation->first, keyStroke->openedLineIndentation->second);
    EXPECT_EQ(1u, keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id));
    EXPECT_EQ(VP(7, 1), list.front());
}
TEST_F(KeyStrokeWriteTest, ABurstWithAResizeInItEndsWhereNoKeyWaits)
{
    // The resize comes behind the burst's key, and nothing after it; the
    // windows are rebuilt for it.
    utils::NCursesWrapper::handBackKey(KEY_RESIZE);
    // A burst that waited for a key after the rebuild would be ended by
    // this Esc, long after.
    std::thread late([this]() {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        terminal->type("\x1b");
    });
    keyStroke->addNewCharacter(U'a', window, *bottomBar);
    late.join();
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    EXPECT_EQ("aabcdef\n", text().substr(0, 8));
    EXPECT_TRUE(KeyStroke::typingBurst.continuable);
}

TEST_F(KeyStrokeWriteTest, AMarkedPasteAfterTypedKeysIsTextOfItsOwnUndoRecord)
{
    // Its Esc and backspace would end the burst; its ctrl+z would suspend.
    burst("ab" + START + "x\x1b\x7f\x1a\ry" + END + "z");
    EXPECT_EQ("abx\x1b\x7f\x1a\nyabcdef\nghijkl\n", text());
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    EXPECT_EQ(VP(0, 8), cursor());
    EXPECT_FALSE(KeyStroke::typingBurst.continuable);
    // The key typed after the paste is read next.
    EXPECT_EQ(U'z', nextKey());
    EXPECT_EQ(2, undoRecords());
}

TEST_F(KeyStrokeWriteTest, CtrlCEndsAPasteAtOnceWithNoneOfItInTheDocumentAndWritingGoesOn)
{
    // Between commands the key loop leaves ctrl+c recorded only, which is
    // what a paste looks at.
    utils::helpers::resetInterruptionState();
    const std::string before = text();
    moveTo(VP(2, 0));
    // Batches of the paste go in, then its end is late: ctrl+c comes first.
    terminal->type(START);
    ASSERT_EQ(utils::keys::PASTE_KEY, nextKey());
    std::thread sender([this]() {
        for (int i = 0; i < 40; ++i)
        {
            terminal->type(std::string(4096, 'p'));
        }
    });
    std::thread interrupter([&]() {
        sender.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGINT);
    });
    // The paste's end never comes: only a ctrl+c looked at while the paste
    // waits for its bytes lets the paste end.
    keyStroke->typePastedText(window, *bottomBar);
    interrupter.join();
    EXPECT_GT(keyStroke->printingOrchestrator->getTotalBytesOfNewChanges(id), 0u) << "no batch went in";
    EXPECT_EQ(before, text());
    EXPECT_TRUE(keyStroke->changesStack->isUndoStackEmpty(id));
    EXPECT_TRUE(keyStroke->changesStack->isRedoStackEmpty(id));
    // Still writing, on the character where the paste began.
    EXPECT_EQ(OSTREL_MODE::WRITE, currentOstrelMode);
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{0, 2}), window->getCursorPosition());
    // The rest of the paste is dropped as it comes, never read as keys.
    typeAndAwait("ppdd" + END + "q");
    EXPECT_EQ(U'q', nextKey());
}
} // namespace ostrel::test
