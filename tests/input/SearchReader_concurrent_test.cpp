// The search line driven through its key loop on a pseudo-terminal: editing,
// history recall, pasted text, and the search with its browsing of hits.
// The search runs on background tasks that poll the terminal for keys, so a
// key meant for the line or for browsing is typed only when the line shows
// the text it answers to.

#include "input/SearchReader.h"

#include "actions/ActionHandler.h"
#include "core/Lambda.h"
#include "search/SearchResultsController.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <string>

namespace ostrel::test
{
namespace
{
using reader::SearchReader;
using utils::Direction;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

const std::string TYPED_UP = "\x1bOA";
const std::string TYPED_DOWN = "\x1bOB";
const std::string TYPED_LEFT = "\x1bOD";
const std::string TYPED_RIGHT = "\x1bOC";
const std::string TYPED_ESC = "\x1b";
const std::string TYPED_CTRL_W = "\x17";
const std::string TYPED_CTRL_B = "\x02";

// Hits of "foo" at 0, 8 and 16; line feeds followed by 'f' (hex 0A66) at 7 and 15.
const std::string FILE_TEXT = "foo one\nfoo two\nfoo bar\n";

class HandledSearchReader : public SearchReader
{
public:
    HandledSearchReader(InputLineScreen& screen, Direction direction)
        : SearchReader(screen.bottomBar(), std::make_shared<action::ActionHandler>(screen.orchestrator, screen.manager),
                       screen.orchestrator, screen.storageFactory, screen.manager, screen.keyReader,
                       screen.breakPoints, screen.breakPointsAdded, screen.currentBreakPoint, screen.frameAndCursor(),
                       VirtualPosition{3, 0}, direction)
    {
    }
    using SearchReader::commandBuffer;
};

class SearchLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        currentOstrelMode = OSTREL_MODE::TEXT_SEARCH;
        set_escdelay(10);
        utils::algorithm::SearchResultsController::resetLastSearchTimestamp();
        screen.bar()->addToSearchHistory(U"/first");
        screen.bar()->addToSearchHistory(U"/second");
        screen.bar()->addToSearchHexHistory(U"\\4142");
        screen.bar()->setSearchHistoryIteratorAtEnd();
        screen.bar()->setSearchHexHistoryIteratorAtEnd();
        // Every text the line draws is recorded; a text with keys waiting
        // for it has them typed right after it is drawn.
        original = Lambda::subWindowPrintWithoutDelay;
        Lambda::subWindowPrintWithoutDelay = [this](std::u32string text, auto& window, auto& dependent, auto& visitor)
        {
            drawn.push_back(text);
            original(text, window, dependent, visitor);
            auto waiting = keysOnText.find(text);
            if (waiting != keysOnText.end() && !waiting->second.empty())
            {
                screen.terminal->type(waiting->second.front());
                waiting->second.pop_front();
            }
        };
    }

    void TearDown() override
    {
        Lambda::subWindowPrintWithoutDelay = original;
        utils::algorithm::SearchResultsController::clearResults(screen.main->getUUID(false));
        currentOstrelMode = OSTREL_MODE::READ;
    }

    void when(const std::u32string& text, const std::string& keys) { keysOnText[text].push_back(keys); }

    VirtualPosition run(Direction direction, const std::string& firstKeys)
    {
        HandledSearchReader reader(screen, direction);
        screen.terminal->type(firstKeys);
        return reader();
    }

    std::u32string lastTextSearch() { return *std::prev(screen.bar()->getSearchHistoryEnd()); }
    std::u32string lastHexSearch() { return *std::prev(screen.bar()->getSearchHexHistoryEnd()); }
    bool messageShown(const std::wstring& text)
    {
        for (const auto& pause : InputLineScreen::pauses())
        {
            if (pause.barText.substr(0, text.size()) == text)
            {
                return true;
            }
        }
        return false;
    }
    bool hitMarked() { return screen.orchestrator->getSearchedText(screen.main->getUUID(false)).has_value(); }

    InputLineScreen screen{FILE_TEXT};
    std::map<std::u32string, std::deque<std::string>> keysOnText;
    std::vector<std::u32string> drawn;
    decltype(Lambda::subWindowPrintWithoutDelay) original;
};

// ---- editing

struct EditCase
{
    const char* name;
    std::string firstKeys;
    // Keys typed after the line shows a text: (text, keys) in turn.
    std::vector<std::pair<std::u32string, std::string>> later;
    std::u32string searched;
};

class SearchLineEditTest : public SearchLineTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(SearchLineEditTest, EnterSearchesTheEditedLineAndKeepsIt)
{
    const EditCase& c = GetParam();
    for (const auto& [text, keys] : c.later)
    {
        when(text, keys);
    }
    EXPECT_EQ(run(Direction::DOWN, c.firstKeys), (VirtualPosition{0, 0}));
    EXPECT_EQ(lastTextSearch(), c.searched);
    // Nothing of it is in the file: the cursor stays and the mode is the line's again.
    EXPECT_TRUE(messageShown(L"Nothing was found..."));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::TEXT_SEARCH);
    EXPECT_FALSE(hitMarked());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SearchLineEditTest,
    ::testing::Values(
        EditCase{"insert_in_the_middle", "abd", {{U"/abd", TYPED_LEFT + "c"}, {U"/abcd", "\n"}}, U"/abcd"},
        EditCase{"backspace_and_right", "abcd",
                 {{U"/abcd", TYPED_LEFT + TYPED_LEFT + "\x7f" + TYPED_RIGHT + "x"}, {U"/acxd", "\n"}},
                 U"/acxd"},
        // A paste arrives in one piece without its line breaks and tabs.
        EditCase{"paste_drops_breaks_and_tabs", "zz\tq\nw", {{U"/zzqw", "\n"}}, U"/zzqw"},
        // TAB on its own does nothing.
        EditCase{"tab_alone", "\t" + std::string("q"), {{U"/q", "\t\n"}}, U"/q"},
        // After Up the cursor stands behind the recalled text.
        EditCase{"up_then_append", TYPED_UP, {{U"/second", "X"}, {U"/secondX", "\n"}}, U"/secondX"},
        EditCase{"up_twice", TYPED_UP + TYPED_UP, {{U"/first", "\n"}}, U"/first"},
        // Up does nothing once the line is edited.
        EditCase{"up_after_edit", "ab", {{U"/ab", TYPED_UP + "\n"}}, U"/ab"},
        // ctrl+w behind the prompt deletes nothing and clears the edit
        // mark: Up recalls although text follows the cursor.
        EditCase{"ctrl_w_at_prompt", "ab",
                 {{U"/ab", TYPED_LEFT + TYPED_LEFT + TYPED_LEFT + TYPED_CTRL_W + TYPED_UP}, {U"/second", "\n"}},
                 U"/second"},
        EditCase{"ctrl_w_word", "ab cd", {{U"/ab cd", TYPED_CTRL_W + "\n"}}, U"/ab "},
        // Down steps forward again through the recalled entries.
        EditCase{"down_after_up", TYPED_UP + TYPED_UP + TYPED_DOWN, {{U"/second", "q"}, {U"/secondq", "\n"}},
                 U"/secondq"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(SearchLineTest, EscReturnsTheCursorAndLeavesTheHistory)
{
    when(U"/ab", TYPED_ESC);
    EXPECT_EQ(run(Direction::DOWN, "ab"), (VirtualPosition{0, 0}));
    EXPECT_EQ(lastTextSearch(), U"/second");
    EXPECT_EQ(screen.barRow(3), L"   ");
    EXPECT_TRUE(InputLineScreen::pauses().empty());
}

TEST_F(SearchLineTest, EnterOnTheBarePromptSearchesNothing)
{
    // Down with the history's cursor at its end leaves the prompt alone.
    EXPECT_EQ(run(Direction::UP, TYPED_DOWN + "\n"), (VirtualPosition{0, 0}));
    EXPECT_EQ(lastTextSearch(), U"?");
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::TEXT_SEARCH);
}

TEST_F(SearchLineTest, HexLineRecallsOnlyHexSearches)
{
    currentOstrelMode = OSTREL_MODE::HEX_SEARCH;
    when(U"\\4142", "\n");
    EXPECT_EQ(run(Direction::DOWN, TYPED_UP + TYPED_UP), (VirtualPosition{0, 0}));
    EXPECT_EQ(lastHexSearch(), U"\\4142");
    EXPECT_EQ(lastTextSearch(), U"/second");
    EXPECT_TRUE(messageShown(L"Nothing was found..."));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::HEX_SEARCH);
}

// ---- hex texts

struct HexCase
{
    const char* name;
    std::string typed;
    VirtualPosition returned;
    const wchar_t* message;
    OSTREL_MODE mode;
};

class SearchLineHexTest : public SearchLineTest, public ::testing::WithParamInterface<HexCase>
{
};

TEST_P(SearchLineHexTest, TypedDigitsBecomeBytes)
{
    const HexCase& c = GetParam();
    currentOstrelMode = OSTREL_MODE::HEX_SEARCH;
    std::u32string line = U"\\";
    line.append(c.typed.begin(), c.typed.end());
    when(line, "\n");
    when(U"-- SEARCH MODE --", TYPED_ESC);
    EXPECT_EQ(run(Direction::DOWN, c.typed), c.returned);
    if (c.message != nullptr)
    {
        EXPECT_TRUE(messageShown(c.message));
    }
    else
    {
        EXPECT_TRUE(InputLineScreen::pauses().empty());
    }
    EXPECT_EQ(currentOstrelMode, c.mode);
    EXPECT_FALSE(hitMarked());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SearchLineHexTest,
    ::testing::Values(
        // An odd count gets a leading zero: a66 is 0A 66, first found at 7.
        HexCase{"odd_count", "a66", {7, 0}, nullptr, OSTREL_MODE::BROWSE_SEARCH},
        HexCase{"prefix_lower_x", "0xa66", {7, 0}, nullptr, OSTREL_MODE::BROWSE_SEARCH},
        HexCase{"prefix_upper", "0X0A66", {7, 0}, nullptr, OSTREL_MODE::BROWSE_SEARCH},
        HexCase{"prefix_alone", "0x", {0, 0}, L"Nothing was found...", OSTREL_MODE::HEX_SEARCH},
        HexCase{"not_a_digit", "4g", {0, 0}, L"Invalid hex string", OSTREL_MODE::HEX_SEARCH},
        HexCase{"absent_bytes", "ffff", {0, 0}, L"Nothing was found...", OSTREL_MODE::HEX_SEARCH}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

// ---- browsing

TEST_F(SearchLineTest, NStepsDownAndCapitalNUpWhateverTheLineDirection)
{
    when(U"?foo", "\n");
    // Keys without a meaning while browsing change nothing.
    when(U"-- SEARCH MODE --", "x\n" + TYPED_RIGHT + "n");
    when(U"-- SEARCH DOWN MODE --", "n");
    when(U"-- SEARCH DOWN MODE --", "N");
    when(U"-- SEARCH UP MODE --", TYPED_ESC);
    // Up from 3 the first hit is 0; then 8, 16, back to 8.
    EXPECT_EQ(run(Direction::UP, "foo"), (VirtualPosition{8, 0}));
    EXPECT_EQ(screen.main->getCursorRealPosition(screen.orchestrator.get()), (VirtualPosition{8, 0}));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::BROWSE_SEARCH_UP);
    EXPECT_FALSE(hitMarked());
    EXPECT_EQ(screen.barRow(5), L"     ");
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    EXPECT_EQ(lastTextSearch(), U"?foo");
}

TEST_F(SearchLineTest, EscOnTheFirstHitReturnsIt)
{
    when(U"/foo", "\n");
    when(U"-- SEARCH MODE --", TYPED_ESC);
    EXPECT_EQ(run(Direction::DOWN, "foo"), (VirtualPosition{8, 0}));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::BROWSE_SEARCH);
    EXPECT_FALSE(hitMarked());
}

TEST_F(SearchLineTest, CtrlBAddsOneBreakpointPerHit)
{
    when(U"/foo", "\n");
    when(U"-- SEARCH MODE --", TYPED_CTRL_B + TYPED_CTRL_B + "n");
    when(U"-- SEARCH DOWN MODE --", TYPED_CTRL_B + TYPED_ESC);
    EXPECT_EQ(run(Direction::DOWN, "foo"), (VirtualPosition{16, 0}));
    const std::list<VirtualPosition> expected{{8, 0}, {16, 0}};
    EXPECT_EQ(screen.breakPoints, expected);
    EXPECT_EQ(screen.breakPointsAdded.size(), 2u);
    ASSERT_NE(screen.currentBreakPoint, screen.breakPoints.end());
    EXPECT_EQ(*screen.currentBreakPoint, (VirtualPosition{8, 0}));
}
} // namespace
} // namespace ostrel::test
