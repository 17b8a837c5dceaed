/*
 * Opens a line above or below the cursor's line with a single insertion. On an LF it inserts one
 * newline at the cursor; elsewhere it finds a line start and inserts copied indentation and an LF
 * in front of it. Both paths then hand the inserted length to updateBreakPoints and return the
 * place, the length and a position for the opened line.
 */
#include "actions/OpenLineSupport.h"

#include "app/KeyStroke.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

#include <optional>
#include <vector>

namespace ostrel::action::openline
{
using utils::helpers::Lambda;

namespace
{
// The blanks and TABs that begin the line starting at lineStart; nothing for
// a line of blanks only and at the end of the document.
std::vector<char> indentationAt(const linescan::Document& document, VirtualPosition lineStart)
{
    std::vector<char> blanks;
    // Returning false keeps the scan going, so each blank or TAB is recorded on the way, and the
    // first other character ends it. blanks is captured by reference, so copies of the lambda fill
    // the same vector.
    auto collect = [&blanks](char32_t character) {
        if (Lambda::isSpace(character))
        {
            blanks.push_back(' ');
            return false;
        }
        if (Lambda::isTabChar(character))
        {
            blanks.push_back('\t');
            return false;
        }
        return true;
    };
    auto stop = Lambda::findNext(lineStart, collect, document.orchestrator, document.window, document.storage,
                                 document.windowsManager, false, true);
    if (!stop || Lambda::isNewLineChar(stop->second))
    {
        return {};
    }
    return blanks;
}
} // namespace

OpenedLineResult openLine(const linescan::Document& document, VirtualPosition cursor, bool above)
{
    auto& orchestrator = document.orchestrator;
    if (linescan::isCharAt(document, cursor, Lambda::isNewLineChar))
    {
        // An empty line: one more newline in front of it.
        orchestrator->addChanges(document.window, document.storage, cursor, {'\n'}, 1, false, std::nullopt,
                                 std::nullopt);
        reader::KeyStroke::updateBreakPoints(cursor, 1, document.window);
        // Above, the new LF now stands at the cursor's position. Below, next() runs after the
        // insertion and so gives the old LF, which has moved on by one.
        return {cursor, 1, above ? cursor : linescan::next(document, cursor)};
    }

    // Every scan runs before anything is inserted.
    const VirtualPosition lineStart = above ? linescan::afterPrevious(document, cursor, Lambda::isNewLineChar)
                                            : linescan::afterNext(document, cursor, Lambda::isNewLineChar);
    std::vector<char> text = indentationAt(document, lineStart);
    text.push_back('\n');
    const uint64_t length = text.size();
    // With the line start at index 10 and two blanks copied, length is 3. Text mode gives 12, the
    // new LF itself, and hex mode gives 13, just past it.
    const uint64_t undoEndIndex = lineStart.second + (configuration->isHexMode() ? length : length - 1);
    orchestrator->addChanges(document.window, document.storage, lineStart, text, length, false, cursor,
                             VirtualPosition{lineStart.first, undoEndIndex});
    reader::KeyStroke::updateBreakPoints(lineStart, length, document.window);
    // The last position is the new LF, behind the indentation, so text typed there follows the
    // copied blanks.
    return {lineStart, length, {lineStart.first, lineStart.second + length - 1}};
}
} // namespace ostrel::action::openline
