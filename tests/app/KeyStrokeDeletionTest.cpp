// The second key of the two-key commands, the deletion commands and the
// '.' key of the key-stroke controller, driven on a pseudo-terminal.
#include "tests/app/KeyLoopFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using utils::datatypes::ChangeType;
using utils::datatypes::SecondKeyKind;

// Covers a two-key command in three stages: how the second key is classified, what the command
// then deletes and records, and how '.' repeats it. The record lives in KeyStroke::lastCommand, a
// static map keyed by window id, while secondKey holds the latest key read for any prefix. Several
// tests make the two disagree on purpose, to show that a repeat follows its own command.
class KeyStrokeDeletionTest : public KeyLoopFixture
{
protected:
    void start(const std::string& content) { KeyLoopFixture::start(content, {.bottomBar = true}); }

    // Types first and reads afterwards, because waitForSecondKey runs on this same thread and
    // nobody else would supply the key. The prefix is passed on since it can change how a key is
    // classified.
    std::pair<SecondKeyKind, uint64_t> secondKeyAfter(const std::string& typed, ChangeType prefix)
    {
        typeAndAwait(typed);
        return keyStroke->waitForSecondKey(window, prefix);
    }
};

TEST_F(KeyStrokeDeletionTest, SecondKeysAreClassifiedAndOtherKeysAreUsedUp)
{
    start("abc\n");
    struct Case
    {
        std::string typed;
        ChangeType prefix;
        SecondKeyKind kind;
        uint64_t value;
    };
    // The value is the number for a digit, the code point for an opening bracket and 0 for
    // everything else. A bracket after the HIGHLIGHT prefix has a kind of its own, while '(' after
    // REMOVE and '{' after COPY share BRACKET.
    const Case cases[] = {
        {"d", ChangeType::REMOVE, SecondKeyKind::D_KEY, 0},
        {"0", ChangeType::REMOVE, SecondKeyKind::DIGIT, 0},
        {"7", ChangeType::HIGHLIGHT, SecondKeyKind::DIGIT, 7},
        {"(", ChangeType::REMOVE, SecondKeyKind::BRACKET, U'('},
        {"{", ChangeType::COPY, SecondKeyKind::BRACKET, U'{'},
        {"[", ChangeType::HIGHLIGHT, SecondKeyKind::BRACKET_TO_HIGHLIGHT, U'['},
        {"<", ChangeType::HIGHLIGHT, SecondKeyKind::BRACKET_TO_HIGHLIGHT, U'<'},
        {"z", ChangeType::ALIGN, SecondKeyKind::Z_KEY, 0},
        {"y", ChangeType::COPY, SecondKeyKind::Y_KEY, 0},
        {"h", ChangeType::HIGHLIGHT, SecondKeyKind::H_KEY, 0},
        {"s", ChangeType::REMOVE, SecondKeyKind::S_KEY, 0},
        {"g", ChangeType::REMOVE, SecondKeyKind::LOWER_G_KEY, 0},
        {"G", ChangeType::REMOVE, SecondKeyKind::UPPER_G_KEY, 0},
        {"w", ChangeType::REMOVE, SecondKeyKind::W_KEY, 0},
        // A closing bracket, another letter, a wide character, Esc.
        {")", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"x", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"\xc3\xa9", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
        {"\x1b", ChangeType::REMOVE, SecondKeyKind::NONE, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::make_pair(c.kind, c.value), secondKeyAfter(c.typed, c.prefix)) << "key " << c.typed;
    }
    // Nothing of the keys above was left waiting in the input.
    EXPECT_EQ(std::make_pair(SecondKeyKind::W_KEY, uint64_t{0}), secondKeyAfter("w", ChangeType::REMOVE));
}

TEST_F(KeyStrokeDeletionTest, DPrefixRecordsOnlyDeletionsAndRepeatKeepsItsOwnCount)
{
    start("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n");
    // A key that completes no command must leave NONE as the record. The lookup with at() also
    // requires an entry for this window, as it throws when there is none.
    terminal->type("x");
    keyStroke->deletionPrefix(window, *bottomBar);
    EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n", text());

    terminal->type("2");
    keyStroke->deletionPrefix(window, *bottomBar);
    EXPECT_EQ(Command::REMOVE_LINES, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n", text());

    // What later prefixes read (another digit, a bracket) is not the
    // repeat's count.
    keyStroke->secondKey = {SecondKeyKind::DIGIT, 1};
    // The count comes from the earlier 'd' '2', so two lines go again, l3 and l4. Taking it from
    // secondKey would remove only l3.
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("l5\nl6\nl7\nl8\nl9\nl10\n", text());
    keyStroke->secondKey = {SecondKeyKind::BRACKET, U'('};
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("l7\nl8\nl9\nl10\n", text());

    // 'd' '0' records the count 0 and removes nothing, nor does '.'.
    terminal->type("0");
    keyStroke->deletionPrefix(window, *bottomBar);
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ(Command::REMOVE_LINES, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l7\nl8\nl9\nl10\n", text());

    // Replaces the recorded count of 0 with the single-line command: 'd' 'd' removes l7 and the
    // repeat removes l8.
    terminal->type("d");
    keyStroke->deletionPrefix(window, *bottomBar);
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ(Command::REMOVE_LINE, KeyStroke::lastCommand.at(id));
    EXPECT_EQ("l9\nl10\n", text());
}

TEST_F(KeyStrokeDeletionTest, RepeatUsesTheCountOrBracketOfItsOwnCommand)
{
    std::string lines;
    for (int i = 1; i <= 20; ++i)
    {
        lines += "L" + std::to_string(i) + "\n";
    }
    // 'z' with a digit or a bracket centres nothing, and '.' then repeats the
    // removal with the count or bracket of the 'd' before.
    struct Case
    {
        std::string content;
        VP firstCursor;
        std::string first;
        std::optional<VP> secondCursor;
        std::string second;
        std::string expected;
    };
    // In the first case 'd' '3' removes L1 to L3, 'z' '5' removes nothing, and '.' takes L4 to L6,
    // so the text starts at L7. In the second, offset 18 is the first 'e'; a repeat that wrongly
    // used '[' would leave "(dd [] ff)" instead of "()".
    const Case cases[] = {
        {lines, {0, 0}, "d3", std::nullopt, "z5.", lines.substr(lines.find("L7"))},
        // The second pair encloses the cursor ('e') twice: '(' is its own.
        {"(aa [bb] cc)\n(dd [ee] ff)\n", {1, 0}, "d(", VP(18, 0), "z[.", "()\n()\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first + " then " + c.second);
        // Named with its class because the start above hides it; these cases go without the bottom
        // bar option and send their keys through run.
        KeyLoopFixture::start(c.content);
        moveTo(c.firstCursor);
        run(c.first);
        if (c.secondCursor)
        {
            moveTo(*c.secondCursor);
        }
        run(c.second);
        EXPECT_EQ(c.expected, text());
        // Takes the fixture down and sets it up again by hand, since one test body runs start once
        // for each case.
        TearDown();
        SetUp();
    }
}

TEST_F(KeyStrokeDeletionTest, RepeatInSelectionModeKeepsItOnlyForCommandsAfterTheSecondKey)
{
    start("ab\ncd\nef\ngh\n");
    // The record is written directly, so the repeat is tested without typing the command first.
    KeyStroke::lastCommand[id] = Command::REMOVE_LINE;
    currentOstrelMode = OSTREL_MODE::SELECTION;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("cd\nef\ngh\n", text());
    EXPECT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);

    // This command has no second key, so its repeat also ends selection mode. It deletes the 'c'
    // now under the cursor.
    KeyStroke::lastCommand[id] = Command::REMOVE_CHARACTER_UNDER_CURSOR;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("d\nef\ngh\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);

    // A window with no record, and NONE: nothing.
    KeyStroke::lastCommand.erase(id);
    keyStroke->repeatLastCommand(window, *bottomBar);
    KeyStroke::lastCommand[id] = Command::NONE;
    keyStroke->repeatLastCommand(window, *bottomBar);
    EXPECT_EQ("d\nef\ngh\n", text());
}

TEST_F(KeyStrokeDeletionTest, BracketDeletionOutsideAnyPairLeavesDocumentAndCursor)
{
    start("a (bc) d\n");
    // Offset 8 is the final newline, beyond the pair at 2 and 5, so there is nothing to delete and
    // the cursor must not move.
    moveTo({8, 0});
    keyStroke->removeBetweenBrackets(window, U'(');
    EXPECT_EQ("a (bc) d\n", text());
    EXPECT_EQ(VP(8, 0), cursor());

    // On the 'c' inside the pair, the deletion empties it but keeps both brackets.
    moveTo({4, 0});
    keyStroke->removeBetweenBrackets(window, U'(');
    EXPECT_EQ("a () d\n", text());
}
} // namespace
} // namespace ostrel::test
