/*
 * Turns the general character searches into fixed answers about where a line or run of characters
 * begins and ends. The forward helpers share findForward and fall back on endFrom when nothing
 * matches, while the backward one falls back on the document's first valid position. Callers thus
 * get a usable position whether or not the search succeeds.
 */
#include "actions/LineScanSupport.h"

#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <algorithm>

namespace ostrel::action::linescan
{
using utils::helpers::Lambda;

namespace
{
// Includes the character at from itself, which lets atNext return from unchanged when that
// character already matches.
std::optional<std::pair<VirtualPosition, char32_t>> findForward(const Document& document, VirtualPosition from,
                                                                const std::function<bool(char32_t)>& predicate)
{
    return Lambda::findNext(from, predicate, document.orchestrator, document.window, document.storage,
                            document.windowsManager, false, true);
}
} // namespace

bool isEverythingRemoved(const Document& document)
{
    return document.orchestrator->isAllCharactersRemoved(document.window, document.storage->getSize());
}

bool isEmptyUneditedFile(const Document& document)
{
    // Size 0 alone is not enough, because edits may have put text into an empty file.
    return !document.orchestrator->isAnyChangesMade(document.window) && document.storage->getSize() == 0;
}

bool isCharAt(const Document& document, VirtualPosition position, const std::function<bool(char32_t)>& predicate)
{
    auto answer = Lambda::isCharAtPos(position, predicate, document.window, document.storage, document.orchestrator);
    // Where there is no character the answer is false for a predicate and for its opposite alike,
    // so false at the end of the document does not show that some other character is there.
    return answer.has_value() && answer->first;
}

VirtualPosition next(const Document& document, VirtualPosition position)
{
    return document.orchestrator->getNextVirtualPosition(document.window, document.storage, position, false);
}

VirtualPosition endFrom(const Document& document, VirtualPosition from)
{
    auto any = [](char32_t) { return true; };
    // The predicate accepts everything, so this tests just whether a character exists at from.
    // Without the test, a from beyond the last character could be answered with an earlier
    // position.
    if (!Lambda::isCharAtPos(from, any, document.window, document.storage, document.orchestrator).has_value())
    {
        return from;
    }
    auto last = document.orchestrator->getLastValidPosition(document.window, document.storage);
    return next(document, last);
}

VirtualPosition afterPrevious(const Document& document, VirtualPosition from,
                              const std::function<bool(char32_t)>& predicate)
{
    auto found = Lambda::findPrevious(from, predicate, document.orchestrator, document.window, document.storage,
                                      document.windowsManager, true);
    if (found)
    {
        return next(document, found->first);
    }
    // The smaller of the two keeps the result from lying after from when from comes before the
    // first valid position.
    return std::min(from, document.orchestrator->getFirstValidPosition(document.window));
}

VirtualPosition atNext(const Document& document, VirtualPosition from, const std::function<bool(char32_t)>& predicate)
{
    // For ab, LF, cd searched for a LF from a, atNext gives the LF and afterNext gives c. From c
    // both give the position after d.
    auto found = findForward(document, from, predicate);
    return found ? found->first : endFrom(document, from);
}

VirtualPosition afterNext(const Document& document, VirtualPosition from,
                          const std::function<bool(char32_t)>& predicate)
{
    auto found = findForward(document, from, predicate);
    return found ? next(document, found->first) : endFrom(document, from);
}
} // namespace ostrel::action::linescan
