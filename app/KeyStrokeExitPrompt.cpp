// ctrl+x: the quit prompt in the exit window.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "core/KeyCodes.h"
#include "core/Lambda.h"
#include "core/OstrelBaseException.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/KeyReader.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/WindowsManager.h"

#include <exception>
#include <utility>

namespace ostrel::reader
{
namespace
{
using namespace ostrel::utils::keys;
} // namespace

KeyStroke::CycleEnd KeyStroke::handleExitKey(const MainWindow& window)
{
    using utils::helpers::Lambda;

    const Uuid& id = window->getUUID(false);
    const auto exitWindow = windowsManager->getExitWindow(id);
    if (!exitWindow)
    {
        // The terminal has not been big enough for the exit window yet.
        return CycleEnd::CONTINUE;
    }
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    windowsManager->showWindow(*exitWindow, currFrameVisitor);

    try
    {
        exitOstrel = yesNoPrompt(window);
    }
    catch (...)
    {
        // The empty file the run created could not be removed: the run goes
        // on (the cause is shown by the key loop), without the quit box.
        exitOstrel = false;
        hideExitWindow(id);
        throw;
    }
    if (exitOstrel)
    {
        try
        {
            Lambda::removeFilesContainingSubstring(id, utils::datatypes::Strings::SECONDARY_SEARCH);
        }
        catch (const std::exception& error)
        {
            // Search files that cannot be removed safely (the window's
            // folder replaced by a link, say) stay where they are: the quit
            // goes on, and the run names them once it has ended.
            quitReport.push_back(utils::errorText(error));
        }
        return CycleEnd::QUIT;
    }

    hideExitWindow(id);
    windowsManager->refreshProgresWindow(currFrameVisitor, id, std::make_pair(window->getFramePosition(), position));
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    window->enableCursor();
    highlightTextIfNeeded(window);
    refreshProgressWindow();
    return CycleEnd::CONTINUE;
}

void KeyStroke::hideExitWindow(const Uuid& id)
{
    if (const auto stillThere = windowsManager->getExitWindow(id))
    {
        windowsManager->hideWindow(*stillThere, currFrameVisitor);
    }
    else
    {
        windowsManager->setExitWindowVisibility(false);
    }
}

bool KeyStroke::yesNoPrompt(const MainWindow& window)
{
    while (true)
    {
        const char32_t key = keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler());
        if (key == ESCAPE || key == U'N' || key == U'n')
        {
            return false;
        }
        if (key == U'Y' || key == U'y')
        {
            break;
        }
        if (key == KEY_RESIZE_CODE)
        {
            defaultRedrawWindows(window);
        }
    }
    // A file that did not exist was created empty when the run opened it;
    // it goes again when it is still that very file and still empty on disk
    // now (another program may have written to it, or put another file
    // under its name, since).
    const auto& storage = window->getBufferFiller()->getStorage();
    if (storage->isCreatedFileStillEmpty())
    {
        storageFactory->removeStorage(storage->getName());
    }
    return true;
}
} // namespace ostrel::reader
