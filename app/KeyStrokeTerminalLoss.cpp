// The end of a run whose terminal went away (SIGHUP, or the end of the
// terminal's input): no edit may go with it. The unsaved edits of every
// file's window are stashed into the change store, and a line per file
// names the session id that brings them back. A stash that cannot be
// written there goes to a private folder of its own elsewhere, which the
// line names as the storage directory to start with.
#include "app/KeyStroke.h"

#include "core/Configuration.h"
#include "core/FileWrites.h"
#include "core/Globals.h"
#include "core/LogFile.h"
#include "core/OstrelBaseException.h"
#include "core/Uuid.h"
#include "document/FilePrintingStorage.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/WindowsManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::reader
{
namespace
{
const std::string GONE = "Ostrel: The terminal is gone. The unsaved changes of ";

// The places for a stash that cannot go into the change store, in the
// order tried: the temporary directory ($TMPDIR, or /tmp when it is unset),
// then the folder of the file itself.
std::vector<std::string> fallbackParents(const std::string& file)
{
    const char* temporary = std::getenv("TMPDIR");
    std::vector<std::string> parents{temporary && *temporary ? temporary : "/tmp"};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (!error)
    {
        parents.push_back(absolute.parent_path().string());
    }
    return parents;
}

// A fresh folder of the user's alone (mkdtemp makes it 0700, under a name
// nobody could have prepared) under parent, by its absolute path.
std::string makePrivateFolder(const std::string& parent)
{
    std::string pattern = parent;
    if (pattern.empty() || pattern.back() != '/')
    {
        pattern.push_back('/');
    }
    pattern += "ostrel-stash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("Cannot create a folder in " + parent + " : " + std::strerror(errno));
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(pattern, error);
    return error ? pattern : canonical.string();
}

} // namespace

uint64_t KeyStroke::stashForNextSession(const Uuid& window)
{
    return printingOrchestrator->dumpCache(window);
}

std::string KeyStroke::stashElsewhere(const std::string& path, const Uuid& window, std::string& problems)
{
    for (const std::string& parent : fallbackParents(path))
    {
        std::string folder;
        try
        {
            folder = makePrivateFolder(parent);
            // A store of its own under the folder; the runs are still read
            // from the change store of the run.
            auto factory = std::make_shared<utils::storage::FileStorageFactory>(folder + "/");
            printingOrchestrator->dumpCache(window, std::make_shared<printer::FilePrintingStorage>(factory));
            // The stash syncs its own folder; the names that lead to it are
            // synced here, so that it outlasts a crash as the stash does.
            utils::FileWrites::syncFolder(folder);
            utils::FileWrites::syncFolder(parent);
            return folder;
        }
        catch (const std::exception& error)
        {
            problems += "; nor in " + (folder.empty() ? parent : folder) + " : " + utils::errorText(error);
        }
        if (!folder.empty())
        {
            // Made by this run a moment ago: whatever it holds is a stash
            // cut short.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    return {};
}

void KeyStroke::endRunAfterTerminalLoss()
{
    std::vector<std::string> lines;
    for (const auto& [path, id] : windowsManager->getFileWindows())
    {
        std::string problems;
        try
        {
            if (!printingOrchestrator->isAnyChangesMade(id))
            {
                continue;
            }
            stashForNextSession(id);
            lines.push_back(GONE + path + " are stashed; to get them back, start: ostrel " + path +
                            " --sessionId=" + id.getString());
            continue;
        }
        catch (const std::exception& error)
        {
            problems = utils::errorText(error);
        }
        const std::string folder = stashElsewhere(path, id, problems);
        if (folder.empty())
        {
            editsLost = true;
            lines.push_back(GONE + path + " could not be stashed: " + problems);
        }
        else
        {
            lines.push_back(GONE + path + " could not be stashed in the change store: " + problems +
                            "; they are stashed in " + folder + "; to get them back, start: ostrel " + path +
                            " --storage=" + folder + " --sessionId=" + id.getString());
        }
    }
    if (!lines.empty() && configuration)
    {
        std::string logPath = "the log";
        try
        {
            logPath = config::Configuration::getLogFilePath();
            std::string text;
            for (const std::string& line : lines)
            {
                text += line + "\n";
            }
            utils::LogFile::append(logPath, text, configuration->getMaxLogFileSize());
        }
        catch (const std::exception& error)
        {
            // The report still goes to standard error, and says so.
            lines.push_back("Ostrel: The lines above could not be written to " + logPath + " : " +
                            utils::errorText(error));
        }
    }
    terminalLossReport = std::move(lines);
}
} // namespace ostrel::reader
