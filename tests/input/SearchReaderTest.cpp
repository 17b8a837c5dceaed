/*
 * Checks what a search line sets up when it opens, which history it steps through and what it
 * resets when it closes, without running its key loop or a search. The history calls go by the
 * global mode at the time of the call, so one reader can be switched between text and hex. Opening
 * registers the reader with the bar and closing removes it, hence the inner blocks that end a
 * reader while the screen remains.
 */
#include "input/SearchReader.h"

#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::test
{
namespace
{
using reader::SearchReader;
using utils::Direction;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::VirtualPosition;

class TestSearchReader : public SearchReader
{
public:
    // The position {3, 0} is what the prompt test expects back in startPosition. No action handler
    // is passed, as nothing here runs a search.
    TestSearchReader(InputLineScreen& screen, Direction direction)
        : SearchReader(screen.bottomBar(), nullptr, screen.orchestrator, screen.storageFactory, screen.manager,
                       screen.keyReader, screen.breakPoints, screen.breakPointsAdded, screen.currentBreakPoint,
                       screen.frameAndCursor(), VirtualPosition{3, 0}, direction)
    {
    }
    using SearchReader::commandBuffer;
    using SearchReader::startPosition;
};

struct PromptCase
{
    const char* name;
    OSTREL_MODE mode;
    Direction given;
    char32_t prompt;
    Direction direction;
};

class SearchReaderPromptTest : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(SearchReaderPromptTest, PromptShowsKindAndDirection)
{
    const PromptCase& c = GetParam();
    currentOstrelMode = c.mode;
    InputLineScreen screen;
    // Set again so that the reader sees the case's mode, whatever building the screen left in the
    // global.
    currentOstrelMode = c.mode;
    {
        TestSearchReader reader(screen, c.given);
        EXPECT_EQ(reader.commandBuffer, std::u32string(1, c.prompt));
        EXPECT_EQ(reader.getPromptCharacter(), c.prompt);
        EXPECT_EQ(reader.getDirection(), c.direction);
        EXPECT_EQ(reader.startPosition, (VirtualPosition{3, 0}));
        EXPECT_EQ(screen.bar()->getCurrentReader(), &reader);
        EXPECT_TRUE(screen.bottomBar()->getLibraryWindowHandler()->isCursorEnabled());
    }
    EXPECT_EQ(screen.bar()->getCurrentReader(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchReaderPromptTest,
    ::testing::Values(PromptCase{"text_down", OSTREL_MODE::TEXT_SEARCH, Direction::DOWN, U'/', Direction::DOWN},
                      PromptCase{"text_up", OSTREL_MODE::TEXT_SEARCH, Direction::UP, U'?', Direction::UP},
                      PromptCase{"hex_down", OSTREL_MODE::HEX_SEARCH, Direction::DOWN, U'\\', Direction::DOWN},
                      PromptCase{"hex_up", OSTREL_MODE::HEX_SEARCH, Direction::UP, U'|', Direction::UP},
                      // Anything but up searches down.
                      PromptCase{"text_right", OSTREL_MODE::TEXT_SEARCH, Direction::RIGHT, U'/', Direction::DOWN}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

class SearchReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        currentOstrelMode = OSTREL_MODE::TEXT_SEARCH;
        screen.bar()->addToSearchHistory(U"/first");
        screen.bar()->addToSearchHistory(U"/second");
        screen.bar()->addToSearchHexHistory(U"\\41 42");
        // Recall starts from the end, so that the first step back gives the newest entry, /second.
        screen.bar()->setSearchHistoryIteratorAtEnd();
        screen.bar()->setSearchHexHistoryIteratorAtEnd();
    }
    InputLineScreen screen;
};

TEST_F(SearchReaderTest, TextAndHexSearchesKeepSeparateHistories)
{
    TestSearchReader reader(screen, Direction::DOWN);
    EXPECT_TRUE(reader.isAtHistoryEnd());
    // At the end of the history the current entry is the line itself, here the bare prompt.
    EXPECT_EQ(reader.getCurrFromHistory(), U"/");
    EXPECT_EQ(reader.getPreviousFromHistory(), U"/second");
    EXPECT_EQ(reader.getPreviousFromHistory(), U"/first");
    EXPECT_TRUE(reader.isAtHistoryBegin());
    EXPECT_EQ(reader.getNextFromHistory(), U"/second");

    // The same line asked in hex mode answers from the hex history.
    currentOstrelMode = OSTREL_MODE::HEX_SEARCH;
    // The steps above moved the text history alone, so the hex one is still at its end.
    EXPECT_TRUE(reader.isAtHistoryEnd());
    EXPECT_EQ(reader.getCurrFromHistory(), U"/");
    EXPECT_EQ(reader.getPreviousFromHistory(), U"\\41 42");
    EXPECT_EQ(reader.getCurrFromHistory(), U"\\41 42");

    // Outside the search lines there is no history, only the line.
    currentOstrelMode = OSTREL_MODE::READ;
    EXPECT_FALSE(reader.isAtHistoryBegin());
    EXPECT_FALSE(reader.isAtHistoryEnd());
    EXPECT_EQ(reader.getCurrFromHistory(), U"/");
    EXPECT_EQ(reader.getNextFromHistory(), std::nullopt);
    EXPECT_EQ(reader.getPreviousFromHistory(), std::nullopt);
}

TEST_F(SearchReaderTest, ClosingTheLineMovesBothHistoriesToTheirEnds)
{
    {
        TestSearchReader reader(screen, Direction::UP);
        reader.getPreviousFromHistory();
        // Stepping moves the history of the current mode, so the switch is needed to bring the hex
        // one off its end too.
        currentOstrelMode = OSTREL_MODE::HEX_SEARCH;
        reader.getPreviousFromHistory();
        EXPECT_FALSE(screen.bar()->isSearchHistoryIteratorAtLastPos());
        EXPECT_FALSE(screen.bar()->isSearchHexHistoryIteratorAtLastPos());
    }
    EXPECT_TRUE(screen.bar()->isSearchHistoryIteratorAtLastPos());
    EXPECT_TRUE(screen.bar()->isSearchHexHistoryIteratorAtLastPos());
    EXPECT_EQ(screen.bar()->getCurrentReader(), nullptr);
}

TEST_F(SearchReaderTest, BarDrawsTheLineAndRecalledEntries)
{
    TestSearchReader reader(screen, Direction::DOWN);
    reader.commandBuffer = U"/abc";
    std::unique_ptr<printer::PrintingVisitorInterface> redraw =
        std::make_unique<printer::CurrFrameVisitor>(screen.orchestrator);
    // The bar takes the text from the reader registered with it, so the buffer set above appears
    // without a print call.
    screen.manager->refreshAllWindows(redraw, {});
    EXPECT_EQ(screen.barRow(5), L"/abc ");

    auto lineUp = std::make_unique<printer::LineUpVisitor>(screen.orchestrator);
    // Recalls an older entry: from the end of the history, where SetUp left it, one step back
    // gives /second, which replaces /abc on the bar.
    screen.bottomBar()->refreshBuffer(lineUp.get(), std::nullopt);
    EXPECT_EQ(screen.barRow(8), L"/second ");
}
} // namespace
} // namespace ostrel::test
