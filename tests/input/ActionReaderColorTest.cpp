/*
 * Checks how colour lists are parsed and how the colour and uncolour commands change the strings
 * highlighted in a window. The parsing cases call parseColors directly, without a screen. The
 * command cases run a complete line through a ColorReader made for it, then look at the message of
 * the last recorded pause and at the strings the orchestrator keeps for the main window. Those
 * strings outlive the reader, so later lines in a test build on earlier ones.
 */
#include "input/ActionReader.h"

#include "core/Filesystem.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::test
{
namespace
{
using reader::ActionReader;
using utils::datatypes::COLOR;
using utils::datatypes::OSTREL_MODE;

using ColorReader = ScreenCommandLine;

struct ParseCase
{
    // Becomes part of the test's name, so it has to be unique in its list and made of letters,
    // digits and underscores.
    const char* name;
    std::u32string list;
    std::set<COLOR> colors;
};

class ParseColorsTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseColorsTest, ListGivesItsColoursOrNoneAtAll)
{
    EXPECT_EQ(ActionReader::parseColors(GetParam().list), GetParam().colors);
}

// A list counts as a whole: red|orange gives the empty set although red is known, and the empty
// piece in red| or red||blue spoils its list too. The result is a set, so cyan|cyan ends as one
// entry.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseColorsTest,
    ::testing::Values(ParseCase{"two", U"red|blue", {COLOR::RED, COLOR::BLUE}},
                      ParseCase{"blanks_around_bar", U"red | blue", {COLOR::RED, COLOR::BLUE}},
                      ParseCase{"duplicates_collapse", U"cyan|cyan", {COLOR::CYAN}},
                      ParseCase{"all_names",
                                U"black|red|green|yellow|blue|magenta|cyan|white",
                                {COLOR::BLACK, COLOR::RED, COLOR::GREEN, COLOR::YELLOW, COLOR::BLUE, COLOR::MAGENTA,
                                 COLOR::CYAN, COLOR::WHITE}},
                      ParseCase{"unknown_drops_all", U"red|orange", {}},
                      ParseCase{"upper_case", U"Red", {}},
                      ParseCase{"trailing_bar", U"red|", {}},
                      ParseCase{"double_bar", U"red||blue", {}},
                      ParseCase{"empty", U"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ColorCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { currentOstrelMode = OSTREL_MODE::COLOR_COMMAND; }
    const printer::PrintingOrchestratorInterface::HighlightedStrings& strings() const
    {
        return screen.orchestrator->getHighlightedStrings(screen.main->getUUID(false));
    }
    bool run(const std::u32string& line)
    {
        ColorReader reader(screen, line);
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test.
        const bool result = line.rfind(U":uncolor", 0) == 0 ? reader.handleUncolorCommand() : reader.handleColorCommand();
        return result;
    }
    std::wstring lastMessage() const
    {
        return InputLineScreen::pauses().empty() ? L"" : InputLineScreen::pauses().back().barText;
    }

    InputLineScreen screen;
};

struct MessageCase
{
    const char* name;
    std::u32string line;
    std::wstring message;
};

// ColorCommandTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ColorMessageTest : public ColorCommandTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(ColorMessageTest, RefusedLineShowsItsMessageAndColoursNothing)
{
    EXPECT_FALSE(run(GetParam().line));
    EXPECT_EQ(lastMessage().substr(0, GetParam().message.size()), GetParam().message);
    EXPECT_TRUE(strings().empty());
}

// The expression is checked before the colour: orange with an open bracket reports the regex,
// orange with foo reports the colour.
INSTANTIATE_TEST_SUITE_P(
    Lines, ColorMessageTest,
    ::testing::Values(MessageCase{"alone", U":color", L"Not enough or wrong arguments"},
                      MessageCase{"no_expression", U":color red", L"Invalid regex..."},
                      MessageCase{"bad_expression", U":color red (", L"Invalid regex..."},
                      MessageCase{"bad_expression_before_bad_colour", U":color orange (", L"Invalid regex..."},
                      MessageCase{"unknown_colour", U":color orange foo", L"Unsupported color"},
                      MessageCase{"upper_case_colour", U":color Red foo", L"Unsupported color"},
                      MessageCase{"empty_name", U":color red| foo", L"Unsupported color"},
                      MessageCase{"uncolor_alone", U":uncolor", L"Invalid regex..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorCommandTest, ColoursAreAddedOncePerColourSetAndRemovedByText)
{
    EXPECT_FALSE(run(U":color red|blue foo"));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    ASSERT_EQ(strings().count(U"foo"), 1u);
    EXPECT_EQ(strings().find(U"foo")->second.second, (std::set<COLOR>{COLOR::RED, COLOR::BLUE}));

    run(U":color red|blue foo");
    EXPECT_EQ(strings().count(U"foo"), 1u);
    run(U":color green foo");
    EXPECT_EQ(strings().count(U"foo"), 2u);
    // A quoted expression keeps its blank.
    run(U":color red \"a b\"");
    EXPECT_EQ(strings().count(U"a b"), 1u);

    // One :uncolor removes both foo entries, whatever their colours; the word that is not
    // highlighted draws no message.
    EXPECT_FALSE(run(U":uncolor foo never"));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    EXPECT_EQ(strings().count(U"foo"), 0u);
    EXPECT_EQ(strings().count(U"a b"), 1u);
}

TEST_F(ColorCommandTest, HexModeColoursTheBytesAsTheHexPaneShowsThem)
{
    std::string unused;
    configuration->forceHexMode(unused);
    // The typed 0a0d is stored as 0A 0D, and :uncolor has to convert its argument in the same way
    // to find the entry.
    run(U":color green 0a0d");
    EXPECT_EQ(strings().count(U"0A 0D"), 1u);
    run(U":uncolor 0a0d");
    EXPECT_EQ(strings().count(U"0A 0D"), 0u);
}
} // namespace
} // namespace ostrel::test
