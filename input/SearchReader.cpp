/*
 * Sets up and tears down the input line of a text or hex search and answers history requests for
 * it. The constructor fixes the prompt and registers the line with the bottom bar; the destructor
 * takes it off again. In between, the history methods read the global mode on each call and pass
 * the request to the matching history of the bar, which keeps the entries. Without such a bar, or
 * in another mode, they answer false, no entry or the line being typed.
 */
#include "input/SearchReader.h"

#include "core/Globals.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/SubWindowInterface.h"

namespace ostrel::reader
{
using utils::datatypes::OSTREL_MODE;

namespace
{
bool isHexSearch() { return currentOstrelMode == OSTREL_MODE::HEX_SEARCH; }
bool isTextSearch() { return currentOstrelMode == OSTREL_MODE::TEXT_SEARCH; }

// The mode is read once, while the line is built, so a later mode change leaves the prompt as it
// was. A mode other than hex search gets the text prompts.
char32_t promptFor(utils::Direction direction)
{
    const bool up = direction == utils::Direction::UP;
    if (isHexSearch())
    {
        return up ? U'|' : U'\\';
    }
    return up ? U'?' : U'/';
}
} // namespace

SearchReader::SearchReader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
                           std::shared_ptr<action::ActionHandler> actionHandler,
                           std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
                           std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                           std::shared_ptr<windows::WindowsManager> windowsManager,
                           std::shared_ptr<utils::helpers::KeyReader> keyReader, BreakPointList& breakPoints,
                           BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint,
                           std::pair<FramePositions, VirtualPosition> frameAndCursor, VirtualPosition startPosition,
                           utils::Direction direction)
    : Reader(bottomBar, std::move(actionHandler), std::move(printingOrchestrator), std::move(storageFactory),
             std::move(windowsManager), std::move(keyReader), std::move(frameAndCursor), breakPoints, breakPointsAdded,
             currentBreakPoint),
      promptCharacter(promptFor(direction)), startPosition(startPosition),
      lastBreakpointMessageTime(std::chrono::steady_clock::now()),
      direction(direction == utils::Direction::UP ? utils::Direction::UP : utils::Direction::DOWN)
{
    // The line starts as the prompt alone, which isBufferEmpty counts as empty.
    commandBuffer.assign(1, promptCharacter);
    this->bottomBar->enableCursor();
    if (auto* bar = getBottomBarDecorator())
    {
        // The bar gets a plain pointer to this object, so the destructor has to withdraw it before
        // the line is gone.
        bar->setReader(this);
    }
}

SearchReader::~SearchReader()
{
    if (auto* bar = getBottomBarDecorator())
    {
        bar->setReader(nullptr);
        // Both cursors are reset without asking for the mode, which is global and can differ from
        // the one the line opened in.
        bar->setSearchHistoryIteratorAtEnd();
        bar->setSearchHexHistoryIteratorAtEnd();
    }
}

bool SearchReader::isAtHistoryBegin() const
{
    auto* bar = getBottomBarDecorator();
    if (bar == nullptr)
    {
        return false;
    }
    if (isTextSearch())
    {
        return bar->isSearchHistoryIteratorAtBegining();
    }
    return isHexSearch() && bar->isSearchHexHistoryIteratorAtBegining();
}

bool SearchReader::isAtHistoryEnd() const
{
    auto* bar = getBottomBarDecorator();
    if (bar == nullptr)
    {
        return false;
    }
    if (isTextSearch())
    {
        return bar->isSearchHistoryIteratorAtLastPos();
    }
    return isHexSearch() && bar->isSearchHexHistoryIteratorAtLastPos();
}

std::optional<std::u32string> SearchReader::getCurrFromHistory() const
{
    auto* bar = getBottomBarDecorator();
    std::optional<std::u32string> entry;
    if (bar != nullptr && isTextSearch())
    {
        entry = bar->getCurrFromSearchHistory();
    }
    else if (bar != nullptr && isHexSearch())
    {
        entry = bar->getCurrFromSearchHexHistory();
    }
    // A recalled entry wins over the typed text. The result holds a value even without a bar: then
    // it is the line with its prompt.
    return entry ? entry : commandBuffer;
}

std::optional<std::u32string> SearchReader::getNextFromHistory()
{
    auto* bar = getBottomBarDecorator();
    if (bar != nullptr && isTextSearch())
    {
        return bar->getNextFromSearchHistory();
    }
    if (bar != nullptr && isHexSearch())
    {
        return bar->getNextFromSearchHexHistory();
    }
    return std::nullopt;
}

std::optional<std::u32string> SearchReader::getPreviousFromHistory()
{
    auto* bar = getBottomBarDecorator();
    if (bar != nullptr && isTextSearch())
    {
        return bar->getPreviousFromSearchHistory();
    }
    if (bar != nullptr && isHexSearch())
    {
        return bar->getPreviousFromSearchHexHistory();
    }
    return std::nullopt;
}
} // namespace ostrel::reader
