// Copy, cut, paste, colouring and undo/redo of the key-stroke controller,
// driven on a pseudo-terminal without the key loop.
#include "tests/app/KeyLoopFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using utils::datatypes::SecondKeyKind;

// Each test sets the cursor or a selection, calls a controller command directly, then compares the
// whole text, the mode, the cursor or the clipboard. Positions are VP pairs whose first number is
// an offset in the original document, so they keep naming the same character after earlier pastes
// and removals. Ranges exclude their end. In the default text, 'a' is 0, 'g' is 7, 'm' is 14, and
// the newlines are 6, 13 and 20.
class KeyStrokeClipboardTest : public KeyLoopFixture
{
protected:
    // Hides the fixture's start so that each test gets a bottom bar, which the commands take by
    // reference through *bottomBar. It must run before anything else here, because the other
    // helpers use the controller and the orchestrator obtained in it.
    void start(const std::string& content = "abcdef\nghijkl\nmnopqr\n")
    {
        KeyLoopFixture::start(content, {.bottomBar = true});
        orchestrator = keyStroke->printingOrchestrator;
        // The clipboard is process-wide: every test starts with it empty.
        keyStroke->unselectTextToCopy();
        // No one-second messages unless a test asks for them.
        quiet();
    }

    void quiet() { keyStroke->lastBlinkTime = std::chrono::steady_clock::now(); }

    void TearDown() override
    {
        // A test that never called start may have no controller, so the clipboard is emptied only
        // when one exists. This has to come before the base class takes the fixture down.
        if (keyStroke)
        {
            keyStroke->unselectTextToCopy();
        }
        orchestrator.reset();
        KeyLoopFixture::TearDown();
    }

    // 'v' at from, the cursor stretched to to.
    void select(VP from, VP to)
    {
        // The ASSERT lines below leave only this helper when they fail, not the calling test,
        // which would carry on without a proper selection.
        moveTo(from);
        keyStroke->toggleSelectionMode(window, *bottomBar);
        ASSERT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);
        ASSERT_EQ(std::make_pair(from, from), *keyStroke->selection);
        moveTo(to);
        // The key loop is not running, so the stretched range is stored by hand. Its end is the
        // cursor position, and that character stays outside the range.
        keyStroke->selection = std::make_pair(from, to);
    }

    // Deletes from up to, but not including, to through the orchestrator, so neither the selection
    // nor the clipboard takes part. The deletion still counts as a change that undo can take back.
    void remove(VP from, VP to)
    {
        orchestrator->removeCharacters(id, window->getStorage(), from, to, true, std::nullopt, std::nullopt);
    }

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

TEST_F(KeyStrokeClipboardTest, CopiedSelectionPastesAsItWasWhenCopiedAndCanBePastedAgain)
{
    start();
    // Offsets 1 to 3 are selected, which is "bcd"; the 'e' at 4 is the excluded end.
    select({1, 0}, {4, 0});
    keyStroke->copySelection(window, *bottomBar);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(keyStroke->selection);
    ASSERT_TRUE(orchestrator->isTextCopied());
    EXPECT_FALSE(orchestrator->isLineCopied());
    EXPECT_FALSE(orchestrator->isTextCut());
    // The character under the cursor is not part of the copy.
    EXPECT_EQ(std::make_pair(VP(1, 0), VP(4, 0)), orchestrator->getTextToCopy()->second);

    // Changed after the copy: the paste still reads the old text.
    remove({2, 0}, {3, 0});
    ASSERT_EQ("abdef\nghijkl\nmnopqr\n", text());
    moveTo({7, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abdef\nbcdghijkl\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_TRUE(orchestrator->isTextCopied());

    // Offset 14 still names 'm', although the text now holds one deletion and one insertion ahead
    // of it.
    moveTo({14, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abdef\nbcdghijkl\nbcdmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, CutRemovesAtOnceAndUndoRedoWalkBackAndForth)
{
    start();
    // The range takes in the newline at 13, so a whole line goes and the cursor ends on 'm' at 14.
    select({7, 0}, {14, 0});
    keyStroke->cutSelection(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    ASSERT_TRUE(orchestrator->isTextCut());
    EXPECT_FALSE(orchestrator->isTextCopied());
    EXPECT_EQ(VP(14, 0), cursor());

    // The removed text reads again through the snapshot, any number of times.
    moveTo({0, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nmnopqr\n", text());
    moveTo({14, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nghijkl\nmnopqr\n", text());

    // Undo runs from the newest change back: two calls take away the two pastes, and the third
    // restores the cut line with the cursor on its first character.
    keyStroke->undo(window, *bottomBar);
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
    EXPECT_EQ(VP(7, 0), cursor());

    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    // The second redo repeats only the first paste, at offset 0; the later one at 14 has not been
    // redone.
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, UndoOfARemovalBringsBackOnlyWhatItDeleted)
{
    start();
    remove({2, 0}, {3, 0});
    // This range spans the 'c' that is already gone, so it deletes just 'b', 'd' and 'e'. Its undo
    // must give "abdef" and leave the 'c' to the earlier record.
    remove({1, 0}, {5, 0});
    ASSERT_EQ("af\nghijkl\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abdef\nghijkl\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    // Nothing left: the time stamp of the attempt is renewed, nothing changes.
    const auto before = keyStroke->lastBlinkTime;
    keyStroke->undo(window, *bottomBar);
    EXPECT_LT(before, keyStroke->lastBlinkTime);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    keyStroke->redo(window, *bottomBar);
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("af\nghijkl\nmnopqr\n", text());
    // A new change empties the redo stack.
    keyStroke->undo(window, *bottomBar);
    // At this point the text is "abdef" with one removal waiting to be redone. Deleting the 'a'
    // discards that removal, so the redo below must leave "bdef".
    remove({0, 0}, {1, 0});
    quiet();
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("bdef\nghijkl\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, ColouredRangesAreUndoneOneByOneByTheirOrder)
{
    start();
    // Bound once by reference and read again after every command, so the sizes below follow the
    // orchestrator's current set of coloured ranges.
    const auto& chunks = orchestrator->getHighlitedTextChunks(id);
    select({0, 0}, {3, 0});
    keyStroke->highlightSelectedText(window, *bottomBar);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(orchestrator->getTextHighlight(id));
    select({7, 0}, {9, 0});
    keyStroke->highlightSelectedText(window, *bottomBar);
    ASSERT_EQ(2u, chunks.size());

    keyStroke->undo(window, *bottomBar);
    // The newer range, 7 to 9, is the one taken away; the first colouring stays until another
    // undo.
    ASSERT_EQ(1u, chunks.size());
    EXPECT_EQ(std::make_pair(VP(0, 0), VP(3, 0)), chunks.begin()->first);
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ(2u, chunks.size());
}

TEST_F(KeyStrokeClipboardTest, BackspaceInSelectionRemovesTheRangeWithoutTouchingTheClipboard)
{
    start();
    // Covers "hij", so "gkl" remains and the cursor rests on the 'k' at 11, the first character
    // after the range.
    select({8, 0}, {11, 0});
    keyStroke->removeSelectedText(window, *bottomBar);
    EXPECT_EQ("abcdef\ngkl\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_EQ(VP(11, 0), cursor());
    EXPECT_FALSE(orchestrator->isTextCopied() || orchestrator->isTextCut() || orchestrator->isLineCopied());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, CopiedLineGoesBelowTheCursorLineAndSurvivesItsRemoval)
{
    start();
    moveTo({9, 0});
    // The second key has to be in the terminal before copyLine, which reads it on this same
    // thread; 'y' confirms the line copy.
    terminal->type("y");
    keyStroke->copyLine(window, *bottomBar);
    ASSERT_TRUE(orchestrator->isLineCopied());
    // The cursor in the middle of the line does not matter: the range runs from the line's first
    // character, 7, to just past its newline, 14.
    EXPECT_EQ(std::make_pair(VP(7, 0), VP(14, 0)), orchestrator->getLineToCopy()->second);
    EXPECT_EQ(SecondKeyKind::Y_KEY, keyStroke->secondKey.first);

    // The copied line removed: it comes back from the saved deletions.
    remove({7, 0}, {14, 0});
    moveTo({1, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    // 'y' and another key copies nothing; the line stays in the clipboard.
    moveTo({15, 0});
    terminal->type("q");
    keyStroke->copyLine(window, *bottomBar);
    EXPECT_EQ(SecondKeyKind::NONE, keyStroke->secondKey.first);
    ASSERT_TRUE(orchestrator->isLineCopied());
    const auto skip = orchestrator->getTextToCopyPositionsToSkip();
    ASSERT_TRUE(skip);
    // The line was intact when it was copied, so there are no positions to leave out. Its removal
    // afterwards does not add any.
    EXPECT_TRUE(skip->second.empty());
}

TEST_F(KeyStrokeClipboardTest, LinePasteWithoutANewlineAfterTheCursorGoesToTheEnd)
{
    start("ab\ncd");
    moveTo({0, 0});
    terminal->type("y");
    keyStroke->copyLine(window, *bottomBar);
    // The cursor is on 'd', the last character, with no newline behind it. The copied "ab\n" is
    // therefore joined straight onto "cd", without a newline put in between.
    moveTo({4, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ab\ncdab\n", text());
}

// Relies on start having emptied the clipboard, which other tests in the process may have filled.
TEST_F(KeyStrokeClipboardTest, NothingToPasteChangesNothing)
{
    start();
    moveTo({3, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
    EXPECT_EQ(VP(3, 0), cursor());
}

TEST_F(KeyStrokeClipboardTest, ColouringTheLineOrABracketPairPushesAnUndoRecord)
{
    start("x(abc)y\nsecond\n");
    const auto& chunks = orchestrator->getHighlitedTextChunks(id);
    moveTo({3, 0});
    keyStroke->highlightBetweenBrackets(window, *bottomBar, U'(');
    ASSERT_EQ(1u, chunks.size());
    // The brackets stand at 1 and 5, so the range from 2 to 5 colours "abc" and neither bracket.
    EXPECT_EQ(std::make_pair(VP(2, 0), VP(5, 0)), chunks.begin()->first);
    EXPECT_EQ(VP(3, 0), cursor());

    // A value that is no bracket colours nothing.
    keyStroke->highlightBetweenBrackets(window, *bottomBar, 3);
    EXPECT_EQ(1u, chunks.size());

    moveTo({10, 0});
    keyStroke->highlightLine(window, *bottomBar);
    ASSERT_EQ(2u, chunks.size());
    // "second" begins at 8 and its newline is at 14, so the range ends at 15 with the newline
    // included.
    EXPECT_EQ(std::make_pair(VP(8, 0), VP(15, 0)), std::next(chunks.begin())->first);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(keyStroke->selection);

    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ(1u, chunks.size());
    // Undoing the line's colour leaves the cursor where the command was given, not at the start of
    // the line.
    EXPECT_EQ(VP(10, 0), cursor());
}
} // namespace
} // namespace ostrel::test
