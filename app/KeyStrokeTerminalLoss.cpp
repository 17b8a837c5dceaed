// The end of a run whose terminal went away (SIGHUP, or the end of the
// terminal's input): no edit may go with it. The unsaved edits of every
// file's window are stashed into the change store, and a line per file
// names the session id that brings them back.
#include "app/KeyStroke.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/OstrelBaseException.h"
#include "core/Uuid.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/WindowsManager.h"

#include <exception>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::reader
{
namespace
{
// Appends the lines to the editor's log file (made 0600, never through a
// symbolic link). A log that would grow beyond the size the settings allow
// starts afresh.
void appendToLog(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    if (text.empty() || !configuration)
    {
        return;
    }
    const std::string path = config::Configuration::getLogFilePath();
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0 &&
        static_cast<uint64_t>(status.st_size) + text.size() > configuration->getMaxLogFileSize())
    {
        flags |= O_TRUNC;
    }
    const int log = ::open(path.c_str(), flags, 0600);
    if (log < 0)
    {
        return;
    }
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(log, text.data() + written, text.size() - written);
        if (n <= 0)
        {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(log);
}
} // namespace

uint64_t KeyStroke::stashForNextSession(const Uuid& window)
{
    return printingOrchestrator->dumpCache(window);
}

void KeyStroke::endRunAfterTerminalLoss()
{
    std::vector<std::string> lines;
    for (const auto& [path, id] : windowsManager->getFileWindows())
    {
        try
        {
            if (!printingOrchestrator->isAnyChangesMade(id))
            {
                continue;
            }
            stashForNextSession(id);
            lines.push_back("Ostrel: The terminal is gone. The unsaved changes of " + path +
                            " are stashed; to get them back, start: ostrel " + path + " --sessionId=" + id.getString());
        }
        catch (const std::exception& error)
        {
            lines.push_back("Ostrel: The terminal is gone. The unsaved changes of " + path +
                            " could not be stashed: " + utils::errorText(error));
        }
    }
    try
    {
        appendToLog(lines);
    }
    catch (const std::exception&)
    {
        // The report still goes to standard error.
    }
    terminalLossReport = std::move(lines);
}
} // namespace ostrel::reader
