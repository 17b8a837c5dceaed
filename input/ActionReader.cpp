/*
 * Ties the ':' line to the bottom bar for as long as the line lives, and derives the editor mode
 * from what is typed. The constructor registers the reader with the bar's decorator and the
 * destructor takes it off again; in between, history questions are forwarded to the decorator.
 * Each of these calls copes with a bar that has no decorator.
 */
#include "input/ActionReader.h"

#include "core/Conversion.h"
#include "core/Globals.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <unordered_map>
#include <vector>

namespace ostrel::reader
{
using utils::datatypes::OSTREL_MODE;

ActionReader::ActionReader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
                           std::shared_ptr<action::ActionHandler> actionHandler,
                           std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
                           std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                           std::shared_ptr<windows::WindowsManager> windowsManager,
                           std::shared_ptr<printer::ChangesStack> changesStack,
                           std::shared_ptr<utils::helpers::KeyReader> keyReader,
                           std::pair<FramePositions, VirtualPosition> frameAndCursor,
                           std::shared_ptr<utils::FilesystemInterface> filesystem, BreakPointList& breakPoints,
                           BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint)
    : Reader(bottomBar, std::move(actionHandler), std::move(printingOrchestrator), std::move(storageFactory),
             std::move(windowsManager), std::move(keyReader), std::move(frameAndCursor), breakPoints, breakPointsAdded,
             currentBreakPoint),
      changesStack(std::move(changesStack)), filesystem(std::move(filesystem))
{
    // The prompt is part of the buffer itself, which is why the command words in handleModeChange
    // are spelled with their colon.
    commandBuffer.push_back(U':');
    this->bottomBar->enableCursor();
    if (auto* bar = getBottomBarDecorator())
    {
        // The bar is given a plain pointer to this object, so the destructor has to clear it
        // before the object is gone.
        bar->setReader(this);
    }
}

ActionReader::~ActionReader()
{
    if (auto* bar = getBottomBarDecorator())
    {
        bar->setActionHistoryIteratorAtEnd();
        bar->setReader(nullptr);
    }
}

bool ActionReader::isAtHistoryBegin() const
{
    auto* bar = getBottomBarDecorator();
    // Without a decorator both this and isAtHistoryEnd answer false, so neither end of the history
    // is reported.
    return bar != nullptr && bar->isActionHistoryIteratorAtBegining();
}

bool ActionReader::isAtHistoryEnd() const
{
    auto* bar = getBottomBarDecorator();
    return bar != nullptr && bar->isActionHistoryIteratorAtLastPos();
}

std::optional<std::u32string> ActionReader::getCurrFromHistory() const
{
    // Falls through to the typed line both when there is no decorator and when no entry is
    // recalled, so the result here always holds a value.
    if (auto* bar = getBottomBarDecorator())
    {
        if (auto entry = bar->getCurrFromActionHistory())
        {
            return entry;
        }
    }
    return commandBuffer;
}

std::optional<std::u32string> ActionReader::getNextFromHistory()
{
    auto* bar = getBottomBarDecorator();
    // Unlike getCurrFromHistory this does not fall back on the typed line: without a decorator the
    // answer is nullopt.
    return bar != nullptr ? bar->getNextFromActionHistory() : std::nullopt;
}

std::optional<std::u32string> ActionReader::getPreviousFromHistory()
{
    auto* bar = getBottomBarDecorator();
    return bar != nullptr ? bar->getPreviousFromActionHistory() : std::nullopt;
}

void ActionReader::handleModeChange()
{
    // Built once, on the first call. The whole word has to match: ":drop" finds its mode, while
    // ":dro" and ":drops" stay in COMMAND, as does a word not listed, such as ":jump". ":w" and
    // ":e" share one mode.
    static const std::unordered_map<std::u32string, OSTREL_MODE> modeOfCommand{
        {U":color", OSTREL_MODE::COLOR_COMMAND},
        {U":copyuntil", OSTREL_MODE::COPY_UNTIL_COMMAND},
        {U":drop", OSTREL_MODE::DROP_COMMAND},
        {U":reload", OSTREL_MODE::RELOAD_COMMAND},
        {U":removeuntil", OSTREL_MODE::REMOVE_UNTIL_COMMAND},
        {U":w", OSTREL_MODE::SAVE_COMMAND},
        {U":e", OSTREL_MODE::SAVE_COMMAND},
        {U":stash", OSTREL_MODE::STASH_COMMAND},
        {U":uncolor", OSTREL_MODE::UNCOLOR_COMMAND},
    };
    const std::vector<std::u32string> words = utils::helpers::Conversion::splitString(commandBuffer);
    // Starts from COMMAND on each call instead of from the current mode, so deleting a letter of a
    // known command word leaves that command's mode again.
    OSTREL_MODE mode = OSTREL_MODE::COMMAND;
    if (!words.empty())
    {
        if (auto found = modeOfCommand.find(words.front()); found != modeOfCommand.end())
        {
            mode = found->second;
        }
    }
    // Set before the refresh, so that the info window is redrawn under the new mode.
    currentOstrelMode = mode;
    windowsManager->refreshInfoWindow(currFrameVisitor, bottomBar->getParentWindowHandler()->getUUID(false),
                                      std::nullopt);
}
} // namespace ostrel::reader
