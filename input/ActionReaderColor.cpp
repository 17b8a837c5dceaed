/*
 * Carries out the commands that add and remove highlights. Each splits the command line with
 * regard to quotes, checks its arguments, and passes the expressions to the printing orchestrator
 * under the window's id; a failed check prints one error and ends the command. In hex mode the
 * expression is converted first and the other form of the window id is used, and both commands
 * must do this alike to mean the same highlight.
 */
#include "input/ActionReader.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "search/RegexSearch.h"

#include <vector>

namespace ostrel::reader
{
using utils::datatypes::Strings;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

// "red|blue" gives two colours and "red|red" one. An empty piece is looked up as an empty name and
// fails, so "", "red|" and "|red" all give the empty set.
std::set<utils::datatypes::COLOR> ActionReader::parseColors(const std::u32string& list)
{
    std::set<utils::datatypes::COLOR> colors;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t bar = list.find(U'|', start);
        const std::u32string piece = list.substr(start, bar == std::u32string::npos ? std::u32string::npos : bar - start);
        std::u32string name;
        for (char32_t c : piece)
        {
            // Blanks are dropped wherever they stand, so a quoted "red | blue" reads like
            // "red|blue". Case is kept: "Red" is not a known name.
            if (!Lambda::isSpace(c))
            {
                name.push_back(c);
            }
        }
        const auto found = colorMapper.find(name);
        if (found == colorMapper.end())
        {
            // One unknown name discards the colours already found, so a result that is not empty
            // means every name was understood.
            return {};
        }
        colors.insert(found->second);
        if (bar == std::u32string::npos)
        {
            return colors;
        }
        // After a '|' at the very end, start equals the list's length; substr allows that and
        // yields the empty last piece.
        start = bar + 1;
    }
}

bool ActionReader::handleColorCommand()
{
    const std::vector<std::u32string> parts = Conversion::splitStringWithQuote(commandBuffer);
    // The command word counts as a part: ":color red" has two and lacks its expression, while
    // ":color" alone has one and gets the message about arguments below.
    if (parts.size() == 2)
    {
        printError(Strings::INVALID_REGEX);
        return false;
    }
    if (parts.size() < 2)
    {
        printError(Strings::NOT_ENOUGH_OR_WRONG_ARGUMENTS);
        return false;
    }
    const std::u32string& expression = parts[2];
    if (!utils::algorithm::RegexSearch::isValidRegex(expression))
    {
        printError(Strings::INVALID_REGEX);
        return false;
    }
    const std::set<utils::datatypes::COLOR> colors = parseColors(parts[1]);
    // Asked before the colour list is judged, so a terminal without colours gets this message even
    // when a colour name is wrong as well.
    if (!configuration->isTerminalSupportColors())
    {
        printError(Strings::TERMINAL_NOT_SUPPORT_COLORS);
        return false;
    }
    // parseColors answers with an empty set for a list it could not read.
    if (colors.empty())
    {
        printError(Strings::UNSUPPORTED_COLOR);
        return false;
    }
    const auto window = bottomBar->getParentWindowHandler();
    if (!configuration->isHexMode())
    {
        printingOrchestrator->highlightText(expression, colors, window->getUUID(false));
    }
    else
    {
        // The converted expression and the id from getUUID(true) belong together;
        // handleUncolorCommand uses the same pair.
        printingOrchestrator->highlightText(Conversion::getColoredStringHexMode(expression), colors,
                                            window->getUUID(true));
    }
    return false;
}

bool ActionReader::handleUncolorCommand()
{
    const std::vector<std::u32string> parts = Conversion::splitStringWithQuote(commandBuffer);
    if (parts.size() <= 1)
    {
        printError(Strings::INVALID_REGEX);
        return false;
    }
    const auto window = bottomBar->getParentWindowHandler();
    // Index 0 is the command word. Every further part is an expression of its own, so ":uncolor
    // foo bar" removes two highlights, one call each.
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        if (!configuration->isHexMode())
        {
            printingOrchestrator->unhighlightText(parts[i], window->getUUID(false));
        }
        else
        {
            printingOrchestrator->unhighlightText(Conversion::getColoredStringHexMode(parts[i]), window->getUUID(true));
        }
    }
    return false;
}
} // namespace ostrel::reader
