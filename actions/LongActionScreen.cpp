/*
 * Lets a long-running action show a message, look for a key press and recover from a changed
 * screen size. The functions keep no state of their own: each looks up the window's parts through
 * the manager on every call, so they still work after the windows have been recreated.
 */
#include "actions/LongActionScreen.h"

#include "core/Lambda.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowsManager.h"

namespace ostrel::action
{
void LongActionScreen::printInBottomBar(windows::WindowsManager& manager, const utils::datatypes::Uuid& window,
                                        const std::u32string& text, int64_t seconds, bool wait,
                                        std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    const auto bottomBar = manager.getBottomBarWindow(window);
    const auto progress = manager.getProgressBarWindow(window);
    // The message needs both the bottom bar and the progress bar; if either is absent, nothing is
    // printed.
    if (!bottomBar || !progress)
    {
        return;
    }
    utils::helpers::Lambda::subWindowPrint(text, {seconds, wait}, manager.getSubWindow(*bottomBar),
                                           manager.getSubWindow(*progress), visitor);
}

int LongActionScreen::pollKey(windows::WindowsManager& manager, const utils::datatypes::Uuid& window)
{
    // The read mode outlasts this call, so it is set back to blocking on both ways out, including
    // when the lookup or the read throws. Otherwise later reads would stop waiting for a key.
    utils::NCursesWrapper::setNonBlockingRead();
    int key = -1;
    try
    {
        key = manager.getMainWindow(window)->getLibraryWindowHandler()->getCharacter();
    }
    catch (...)
    {
        utils::NCursesWrapper::setBlockingRead();
        throw;
    }
    utils::NCursesWrapper::setBlockingRead();
    return key;
}

void LongActionScreen::redrawAfterResize(windows::WindowsManager& manager, const utils::datatypes::Uuid& window,
                                         const std::u32string& text,
                                         std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    // The order matters: the windows must exist anew before they are refreshed, and the message
    // goes on after the refresh so that it is not painted over. applyRefresh comes last to cover
    // both.
    manager.recreateWindows();
    manager.refreshAllWindows(visitor, {});
    printInBottomBar(manager, window, text, 0, false, visitor);
    utils::NCursesWrapper::applyRefresh();
}
} // namespace ostrel::action
