#include "actions/GetStringsAction.h"

#include "actions/ActionHandler.h"
#include "tests/actions/ActionTestFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using action::GetStringsAction;
using action::GetStringsActionInput;
using action::QuotedRange;

QuotedRange range(uint64_t startRow, uint64_t startColumn, uint64_t endRow, uint64_t endColumn)
{
    return {{startRow, startColumn}, {endRow, endColumn}};
}

class GetStringsActionTest : public ActionTest
{
protected:
    // Shows the text in a main window (and in hex mode its text pane) and
    // fills the windows' buffers the way a redraw does.
    void show(const std::string& text, bool hex = false)
    {
        open(text, {.hex = hex});
        if (hex)
        {
            pane = manager->addSecondaryNCursesMainWindowForHexMode(
                std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(storage->getName()), factory),
                window);
        }
        manager->refreshAllWindows(visitor, std::set<utils::datatypes::Uuid>{});
    }

    std::vector<QuotedRange> strings(windows::MainWindowInterface* shown)
    {
        return handler->handle(std::make_unique<GetStringsAction>(GetStringsActionInput(shown)));
    }

    void TearDown() override
    {
        pane.reset();
        ActionTest::TearDown();
    }

    std::shared_ptr<windows::MainWindowInterface> pane;
};

struct StringsCase
{
    const char* text;
    std::vector<QuotedRange> expected;
};

TEST_F(GetStringsActionTest, LiteralsRunFromTheOpeningQuoteToAfterTheClosingOne)
{
    const std::vector<StringsCase> cases = {
        {"x\"ab\"y\"cd\"\n", {range(0, 1, 0, 5), range(0, 6, 0, 10)}},
        // An escaped quote neither closes nor opens.
        {"\"a\\\"b\"\n", {range(0, 0, 0, 6)}},
        // Two empty literals side by side.
        {"\"\"\"\"\n", {range(0, 0, 0, 2), range(0, 2, 0, 4)}},
        // The last cell of the buffer closes its literal.
        {"a\n\"bc\"", {range(1, 0, 1, 4)}},
        // A literal does not cross a line end.
        {"\"ab\ncd\"\n", {}},
        {"a\"b\n\"c\"\n", {range(1, 0, 1, 3)}},
        {"\"\"\n\"", {range(0, 0, 0, 2)}},
        // A backslash in the line above does not escape column 0.
        {"a\\\n\"b\"\n", {range(1, 0, 1, 3)}},
        // A cell shown as hexadecimal text takes two display columns.
        {"\x01\"a\"\x02\"\"\n", {range(0, 2, 0, 5), range(0, 7, 0, 9)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        show(c.text);
        EXPECT_EQ(strings(main.get()), c.expected);
        TearDown();
    }
}

// A line longer than the window continues on the next row; the cell before
// column 0 of that row is the last cell of the row above.
TEST_F(GetStringsActionTest, WrappedLineKeepsItsLiteralsAndEscapes)
{
    show("x");
    const uint64_t width = main->getWindowDimensions().second;
    ASSERT_GT(width, 4U);
    TearDown();

    // A literal across the wrap; then a quote escaped by the backslash that
    // ends the row above, and a literal after it.
    const std::string line = std::string(width - 2, 'a') + "\"b" + "c\"";
    const std::string escaped = std::string(width - 1, 'a') + "\\" + "\"d\"e\"\n";
    show(line + "\n" + escaped);
    ASSERT_EQ(main->getBufferFiller()->getScreenBuffer()->getFilledRows(), 4U);
    EXPECT_EQ(strings(main.get()),
              (std::vector<QuotedRange>{range(0, width - 2, 1, 2), range(3, 2, 3, 5)}));
}

TEST_F(GetStringsActionTest, HexModeColumnsFollowEachPane)
{
    show("x\"ab\"\n", true);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(strings(main.get()), (std::vector<QuotedRange>{range(0, 3, 0, 15)}));
    EXPECT_EQ(strings(pane.get()), (std::vector<QuotedRange>{range(0, 1, 0, 5)}));
}
} // namespace
} // namespace ostrel::test
