#include "app/KeyStroke.h"
#include "app/ShrunkFileListener.h"
#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/JobControl.h"
#include "core/ProgramOptionsParser.h"
#include "core/SessionLock.h"
#include "core/Signals.h"
#include "document/AbstractStorage.h"
#include "document/FileStorageFactory.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowsManager.h"
#include "search/RegexPatternMatcher.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrel::utils::logger
{
class FileLogPolicy;
}

// No log is written: every log handle of the run is this empty one.
std::shared_ptr<ostrel::utils::logger::FileLogPolicy> globalLog;

namespace
{
// An exception that nothing catches ends the program through the standard
// abort, without the library's message.
void terminateHook()
{
    std::abort();
}

// The session of --sessionId, held until the process ends.
std::unique_ptr<ostrel::utils::SessionLock> heldSession;

// One line of the report on standard error; the control bytes of the names
// in it are written escaped.
void report(std::stringstream& errors, const std::string& text)
{
    errors << "Ostrel: " << ostrel::utils::helpers::Conversion::escapeControlBytes(text) << "\n" << std::flush;
}

// Keys come from the terminal on standard input; anything else (a file,
// /dev/null, a pipe) has no keys to give, only the end of its input.
void requireTerminalInput()
{
    if (::isatty(STDIN_FILENO) == 0)
    {
        throw ostrel::utils::exception::OstrelInvalidArgumentException("Standard input is not a terminal");
    }
}

// The status of a run ended by the terminal going away, as for SIGHUP; a
// run ended by SIGTERM (or SIGQUIT, SIGUSR1, SIGUSR2) ends with 0.
constexpr int TERMINAL_LOST_STATUS = 128 + SIGHUP;
// The status of such a run when unsaved edits could be stashed nowhere:
// that of a failed run.
constexpr int EDITS_LOST_STATUS = 255;
} // namespace

int main(int argc, char** argv)
{
    using ostrel::reader::KeyStroke;
    using ostrel::windows::WindowsManager;

    std::stringstream errors;

    std::set_terminate(terminateHook);
    // Outside long operations ctrl+c neither ends nor disturbs the editor;
    // the signals that end a run are only recorded (the key loop stashes
    // unsaved edits and ends the run), and a stop waits for the key loop's
    // wait, where the screen is whole.
    ostrel::utils::helpers::installSignalHandlers();

    try
    {
        configuration = std::make_unique<const ostrel::config::Configuration>("ostrelConfig.json", nullptr);
        if (ostrel::utils::ProgramOptionsParser::parseArguments(argc, argv) == -1)
        {
            return 1;
        }
        configuration->overrideConfiguration();
        isHexMode = configuration->isHexMode();

        // A session is held by one run at a time, from before the terminal
        // starts until the process ends (the system releases the lock at
        // death; at exit it goes with the other global objects). A session
        // in use is named as such whatever the input of this run.
        if (const auto session = ostrel::utils::ProgramOptionsParser::getExistingWindowUUID())
        {
            heldSession =
                ostrel::utils::SessionLock::acquire(configuration->getStorageDirectory(), session->getString());
        }
        requireTerminalInput();

        auto storageFactory = std::make_shared<ostrel::utils::storage::FileStorageFactory>();

        // The main windows colour the user's patterns through the regular
        // expression engine; a file found shrunk on disk makes the windows
        // forget the search results and breakpoints beyond its new end.
        ostrel::windows::NCursesMainWindowDecorator::setPatternMatcher(
            std::make_shared<ostrel::utils::algorithm::RegexPatternMatcher>());
        ostrel::utils::BufferFiller::setShrunkFileListener(std::make_shared<ostrel::reader::ShrunkFileListener>());

        auto* windowsFactory = ostrel::windows::NCursesWindowsFactory::getInstance(globalLog);
        std::shared_ptr<WindowsManager> windowsManager = WindowsManager::getInstance(windowsFactory, globalLog);

        // The parser has made sure a file name is there.
        std::shared_ptr<ostrel::utils::storage::AbstractStorage> storage =
            storageFactory->getStorageWithUtf8Check(argv[1]);
        try
        {
            std::shared_ptr<ostrel::windows::MainWindowInterface> mainWindow = windowsManager->addNCursesMainWindow(
                std::make_unique<ostrel::utils::BufferFiller>(storage, storageFactory),
                ostrel::utils::ProgramOptionsParser::getExistingWindowUUID());
            if (configuration->isHexMode())
            {
                windowsManager->addSecondaryNCursesMainWindowForHexMode(
                    std::make_unique<ostrel::utils::BufferFiller>(storage, storageFactory),
                    mainWindow->getUUID(false));
            }
            windowsManager->addNCursesProgressWindow(mainWindow);
            windowsManager->addNCursesInfoWindow(mainWindow);
            windowsManager->addNCursesTopWindow(mainWindow);

            // The stash of the session, if any, loads here.
            globalKeyStroke = std::make_shared<KeyStroke>(windowsManager, globalLog, storageFactory);
        }
        catch (...)
        {
            // A start refused (a stash that does not load over the file)
            // leaves no file behind that it created: one still empty and
            // still under its name goes again. The refusal is what the run
            // reports, whatever becomes of that file.
            if (storage->isCreatedFileStillEmpty())
            {
                ::unlink(storage->getName().c_str());
            }
            throw;
        }
        // The windows hold the storage from here on: a save that replaces
        // the file gives them the new one, and nothing else may keep the
        // replaced file open.
        storage.reset();

        (*globalKeyStroke)();
        if (!ostrel::utils::helpers::isTerminalLost())
        {
            globalKeyStroke->discardUnsavedEdits();
        }
        // What the quit could not clean up is reported like any other error,
        // once the terminal is restored.
        for (const std::string& line : globalKeyStroke->getQuitReport())
        {
            report(errors, line);
        }

        // The controller keeps what it still needs; main's own references
        // go when this block ends.
    }
    catch (const ostrel::utils::exception::OstrelInvalidArgumentException& error)
    {
        report(errors, error.what());
    }
    catch (const std::filesystem::filesystem_error& error)
    {
        report(errors, ostrel::utils::errorText(error));
    }
    catch (const std::exception& error)
    {
        report(errors, error.what());
    }

    if (errors.str().empty())
    {
        // The controller holds the windows manager, which closes the
        // terminal and reads the settings while it is destroyed; the
        // settings live in another translation unit, so nothing may be left
        // to the order of static destruction.
        std::vector<std::string> terminalLossReport;
        bool editsLost = false;
        if (globalKeyStroke)
        {
            terminalLossReport = globalKeyStroke->getTerminalLossReport();
            editsLost = globalKeyStroke->wereEditsLost();
        }
        if (ostrel::utils::helpers::isTerminalLost())
        {
            // A run ended in the background writes its report all the same
            // and never stops on the terminal (where the terminal stops
            // background output).
            ostrel::utils::helpers::JobControl::neverStopOnTerminal();
            // What is still queued on the terminal's input was meant for the
            // editor: the shell that gets the terminal back runs none of it.
            ostrel::utils::helpers::JobControl::dropQueuedInput();
        }
        globalKeyStroke.reset();
        if (ostrel::utils::helpers::isTerminalLost())
        {
            // The terminal, if it is still there, is restored by now.
            for (const std::string& line : terminalLossReport)
            {
                std::cerr << line << "\n";
            }
            std::cerr << std::flush;
            if (editsLost)
            {
                std::exit(EDITS_LOST_STATUS);
            }
            std::exit(ostrel::utils::helpers::wasTerminated() ? 0 : TERMINAL_LOST_STATUS);
        }
        std::exit(0);
    }
    // Releasing the controller closes the terminal when it was the last
    // owner of the windows; whatever is still open is closed here, before
    // the report is written to the restored screen.
    globalKeyStroke.reset();
    if (ncursesInitialized)
    {
        ostrel::utils::NCursesWrapper::endWindow();
    }
    std::cerr << errors.str() << std::flush;
    std::exit(-1);
}
