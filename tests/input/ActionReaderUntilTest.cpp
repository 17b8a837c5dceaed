/*
 * Covers the two commands that act on the stretch from the cursor to the first matching character,
 * which itself stays outside the stretch. ':removeuntil' deletes the stretch and understands
 * escapes such as \n, \t and \s, while ':copyuntil' takes a backslash literally and just records
 * the range in the orchestrator. A '!' before the character looks for the first one that differs
 * from it. The cursor of a new screen is at the document's start, so expected results count from
 * there.
 */
#include "input/ActionReader.h"

#include "core/Filesystem.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::VirtualPosition;

using UntilReader = ScreenCommandLine;

// A ':' line as the command line holds it: one packed unit per character.
std::u32string packed(const std::string& utf8)
{
    // "é" is two bytes in UTF-8 but one unit here, which is why it passes as a single character.
    return utils::helpers::Lambda::mapStringToWideString(utf8);
}

std::string mergedText(InputLineScreen& screen)
{
    const auto id = screen.main->getUUID(false);
    // Reads the document with its pending edits applied, not the file on disk. The limit of 1 <<
    // 20 (1048576) is far above the length of the test documents.
    return screen.orchestrator
        ->getContinousCharactersAsString(screen.orchestrator->getFirstValidPosition(id), 1 << 20,
                                         screen.main->getStorage(), id, false, {})
        .first;
}

std::wstring lastMessage()
{
    return InputLineScreen::pauses().empty() ? L"" : InputLineScreen::pauses().back().barText;
}

struct RemoveCase
{
    const char* name;
    std::string document;
    std::string line;
    std::string after;    // the document afterwards
    std::wstring message; // shown instead, when not empty
};

class RemoveUntilTest : public ::testing::TestWithParam<RemoveCase>
{
};

TEST_P(RemoveUntilTest, RemovesFromTheCursorUpToTheMatch)
{
    const RemoveCase& c = GetParam();
    InputLineScreen screen(c.document);
    currentOstrelMode = OSTREL_MODE::REMOVE_UNTIL_COMMAND;
    UntilReader reader(screen, packed(c.line));
    // The result is false for a removal and for a refused argument alike, so the text and the
    // message have to tell them apart.
    EXPECT_FALSE(reader.handleRemoveUntilCommand());
    EXPECT_EQ(mergedText(screen), c.after);
    if (c.message.empty())
    {
        // Building the screen cleared the list, so an entry here could only come from this
        // command.
        EXPECT_TRUE(InputLineScreen::pauses().empty());
        EXPECT_EQ(currentOstrelMode, OSTREL_MODE::REMOVE_UNTIL_COMMAND);
    }
    else
    {
        EXPECT_EQ(lastMessage().substr(0, c.message.size()), c.message);
    }
}

// With "a = b; c" and ';' the five characters "a = b" go and "; c" stays. With "   x" and "!\s"
// the first non-blank is at 3, so three blanks go. A lone '!' is itself the target, and "!!" means
// anything but '!'. If the cursor is already on a match, nothing is removed and no message
// appears.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RemoveUntilTest,
    ::testing::Values(
        RemoveCase{"character", "a = b; c\n", ":removeuntil ;", "; c\n", L""},
        RemoveCase{"line_feed", "a = b; c\nnext\n", ":removeuntil \\n", "\nnext\n", L""},
        RemoveCase{"tab", "ab\tc\n", ":removeuntil \\t", "\tc\n", L""},
        RemoveCase{"blank", "ab c\n", ":removeuntil \\s", " c\n", L""},
        RemoveCase{"not_blank_on_letter", "ab c\n", ":removeuntil !\\s", "ab c\n", L""},
        RemoveCase{"not_blank_on_blanks", "   x\n", ":removeuntil !\\s", "x\n", L""},
        RemoveCase{"lone_bang_is_the_target", "ab!c\n", ":removeuntil !", "!c\n", L""},
        RemoveCase{"not_bang", "!!!x\n", ":removeuntil !!", "x\n", L""},
        RemoveCase{"cursor_on_target", ";abc\n", ":removeuntil ;", ";abc\n", L""},
        RemoveCase{"multibyte_target", "abécd\n", ":removeuntil é", "écd\n", L""},
        RemoveCase{"no_argument", "abc\n", ":removeuntil", "abc\n", L"Not enough arguments"},
        RemoveCase{"two_characters", "abc\n", ":removeuntil ab", "abc\n", L"Only single character allowed..."},
        RemoveCase{"bang_two_characters", "abc\n", ":removeuntil !ab", "abc\n", L"Only single character allowed..."},
        RemoveCase{"not_found", "abc\n", ":removeuntil ;", "abc\n", L"Not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyUntilTest, CopiesTheStretchAndDropsCutTextAndCopiedLine)
{
    currentOstrelMode = OSTREL_MODE::COPY_UNTIL_COMMAND;
    InputLineScreen screen("a = b; c\n");
    const auto id = screen.main->getUUID(false);
    const std::string path = screen.main->getStorage()->getAbsolutePath();
    const std::pair<VirtualPosition, VirtualPosition> range{{0, 0}, {1, 0}};
    // Cut text and a copied line are put in place first, so that the command has both to drop.
    screen.orchestrator->setTextToCut(std::make_pair(std::make_pair(id, path), range), std::nullopt);
    screen.orchestrator->setLineToCopy(std::make_pair(std::make_pair(id, path), range), std::nullopt);

    // No escapes here: \n is a backslash, characters after the first are ignored.
    UntilReader reader(screen, U":copyuntil ;x");
    EXPECT_FALSE(reader.handleCopyUntilCommand());
    EXPECT_FALSE(screen.orchestrator->isTextCut());
    EXPECT_FALSE(screen.orchestrator->isLineCopied());
    // ASSERT ends the test here if the optional is empty; EXPECT would go on and dereference it.
    ASSERT_TRUE(screen.orchestrator->getTextToCopy().has_value());
    EXPECT_EQ(screen.orchestrator->getTextToCopy()->first, std::make_pair(id, path));
    // In "a = b; c" the ';' is at 5, so the range ends on the match, which is not part of the
    // copy.
    EXPECT_EQ(screen.orchestrator->getTextToCopy()->second,
              std::make_pair(VirtualPosition{0, 0}, VirtualPosition{5, 0}));
    ASSERT_TRUE(screen.orchestrator->getTextToCopyPositionsToSkip().has_value());
    EXPECT_TRUE(screen.orchestrator->getTextToCopyPositionsToSkip()->second.empty());
    EXPECT_EQ(mergedText(screen), "a = b; c\n");

    // The target is now the backslash and the 'n' is ignored. The document has no backslash, so
    // the search fails and the range from the first command must remain.
    UntilReader escaped(screen, U":copyuntil \\n");
    escaped.handleCopyUntilCommand();
    EXPECT_EQ(lastMessage().substr(0, 9), L"Not found");
    EXPECT_EQ(screen.orchestrator->getTextToCopy()->second.second, (VirtualPosition{5, 0}));

    UntilReader negated(screen, U":copyuntil !a");
    negated.handleCopyUntilCommand();
    // The first character other than 'a' is the blank at 1, so the range covers just the 'a' and
    // replaces the earlier one.
    EXPECT_EQ(screen.orchestrator->getTextToCopy()->second, std::make_pair(VirtualPosition{0, 0}, VirtualPosition{1, 0}));
}
} // namespace
} // namespace ostrel::test
