#pragma once

#include "actions/ActionHandler.h"

#include <vector>

namespace ostrel::windows
{
class MainWindowInterface;
}

namespace ostrel::action
{
// The main window whose shown double-quoted literals are wanted.
class GetStringsActionInput
{
public:
    explicit GetStringsActionInput(windows::MainWindowInterface* window);

    // Not owned.
    windows::MainWindowInterface* window;
};

// Finds the double-quoted literals in the cells of a main window's last
// filled screen buffer (not the document). Each range runs from the opening
// quote to the cell after the closing quote, in display columns.
class GetStringsAction
{
public:
    explicit GetStringsAction(GetStringsActionInput&& input);

    std::vector<QuotedRange> execute();
    // Turns the cell columns of every range into display columns, in place.
    void updateResult(std::vector<QuotedRange>& ranges);

    windows::MainWindowInterface* window;
    std::vector<QuotedRange> result;
};
} // namespace ostrel::action
