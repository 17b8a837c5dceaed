// The end of a run whose terminal went away (SIGHUP, or the end of the
// terminal's input), or that was asked to end (SIGTERM, SIGQUIT, SIGUSR1,
// SIGUSR2): no edit may go with it. The unsaved edits of every file's
// window are stashed into the change store, and a line per file names the
// start (the file, the storage directory and the session id) that brings
// them back. A stash that cannot be written there goes to a private folder
// of its own elsewhere, which the line names as the storage directory to
// start with. A stash made over a file that its name no longer holds
// (replaced or removed) can load over no file under that name: the whole
// document as the window showed it is written beside it. The lines go to a
// terminal and to the log: the control bytes of the names in them are
// written escaped.
#include "app/KeyStroke.h"

#include "actions/AtomicFileWriter.h"
#include "actions/DocumentRangesWriter.h"
#include "actions/FileRangeCopier.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileIdentity.h"
#include "core/FileWrites.h"
#include "core/Globals.h"
#include "core/LogFile.h"
#include "core/OstrelBaseException.h"
#include "core/Signals.h"
#include "core/Uuid.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "document/StashElsewhere.h"
#include "screen/MainWindowInterface.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::reader
{
namespace
{
const std::string GONE = "Ostrel: The terminal is gone. The unsaved changes of ";
// With the name of the signal that ended the run between the two.
const std::string ENDED_BY = "Ostrel: The run was ended (";
const std::string ENDED_BY_REST = "). The unsaved changes of ";
const std::string UNCONFIRMED = "whether they reached the disk could not be confirmed";
const std::string DOCUMENT_UNCONFIRMED = "whether it reached the disk could not be confirmed";
// The file beside a stash that holds the whole document as it was shown.
const std::string AS_SHOWN = "as-shown-";

// The text of an error inside a sentence: without the blank after it.
std::string reasonOf(const std::exception& error)
{
    std::string reason = utils::errorText(error);
    reason.erase(reason.find_last_not_of(' ') + 1);
    return reason;
}

// A word of a command line as a shell takes it: quoted where it holds
// anything but letters, digits and a few safe marks; a word with control
// bytes in the shell's $'...' quoting, where they are written escaped.
std::string shellWord(const std::string& text)
{
    static const std::string safe =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+=:,@%";
    if (!text.empty() && text.find_first_not_of(safe) == std::string::npos)
    {
        return text;
    }
    if (utils::helpers::Conversion::escapeControlBytes(text) != text)
    {
        std::string marked;
        for (const char c : text)
        {
            if (c == '\\' || c == '\'')
            {
                marked += '\\';
            }
            marked += c;
        }
        return "$'" + utils::helpers::Conversion::escapeControlBytes(marked) + "'";
    }
    std::string quoted = "'";
    for (const char c : text)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The start that brings back the stash of the window's file written under
// the storage directory: every option it needs.
std::string startLine(const std::string& path, const std::string& storageDirectory,
                      const utils::datatypes::Uuid& window)
{
    return "to get them back, start: ostrel " + shellWord(path) + " --storage=" + shellWord(storageDirectory) +
           " --sessionId=" + window.getString();
}

// Whether the name of the storage's file still holds the file the storage
// reads (false once it was removed, or replaced by another file).
bool isUnderItsName(utils::storage::AbstractStorage& file)
{
    utils::storage::ReadsAfterRemoval readsAfterRemoval(file);
    return utils::FileIdentity::doesNameHold(file.getName(), file.getOpenDescriptor());
}
} // namespace

KeyStroke::Stashed KeyStroke::stashForNextSession(const Uuid& window, const StoragePtr& file)
{
    Stashed stashed;
    try
    {
        printingOrchestrator->dumpCache(window, file);
    }
    catch (const utils::exception::OstrelStashUnconfirmedException& error)
    {
        // The stash is whole: it stays, and the line says what is unknown.
        stashed.unconfirmed = reasonOf(error);
    }
    stashed.storageDirectory = configuration->getStorageDirectory();
    return stashed;
}

KeyStroke::Stashed KeyStroke::stashElsewhere(const std::string& path, const Uuid& window, const StoragePtr& file,
                                             std::string& problems)
{
    const auto outcome = printer::StashElsewhere::stash(*printingOrchestrator, path, window, file, problems);
    return {outcome.storageDirectory, outcome.unconfirmed};
}

KeyStroke::WrittenFile KeyStroke::writeDocumentAsShown(const std::string& path, const Uuid& window,
                                                      const StoragePtr& file, const std::string& storageDirectory)
{
    std::string directory = storageDirectory;
    if (directory.empty() || directory.back() != '/')
    {
        directory.push_back('/');
    }
    directory += window.getString();
    const std::string name =
        utils::FileWrites::fittedName(directory, AS_SHOWN, std::filesystem::path(path).filename().string(), "");

    // The file the window opened is read, also when its name is gone.
    utils::storage::ReadsAfterRemoval readsAfterRemoval(*file);
    const std::string target = directory + "/" + name;
    action::AtomicFileWriter output(target);
    action::KernelFileRangeCopier copier;
    std::vector<char> piece;
    action::DocumentRangesWriter writer(output, *file, copier, piece);
    writer.writeDocument(*printingOrchestrator, window, file, configuration->getMemoryBytesRelaxed(),
                         [](const auto&) { return true; });
    output.finish(nullptr);
    const std::string unconfirmed = output.replace(target);
    return {target, unconfirmed};
}

void KeyStroke::endRunAfterTerminalLoss()
{
    std::vector<std::string> lines;
    for (const auto& [path, id] : windowsManager->getFileWindows())
    {
        std::string problems;
        StoragePtr file;
        Stashed stashed;
        try
        {
            if (!printingOrchestrator->isAnyChangesMade(id))
            {
                continue;
            }
            // The file the window opened, whatever its name holds now.
            file = windowsManager->getWindowStorage(id);
            stashed = stashForNextSession(id, file);
        }
        catch (const std::exception& error)
        {
            problems = utils::errorText(error);
        }
        std::string line = (utils::helpers::wasTerminated()
                                ? ENDED_BY + utils::helpers::endingSignalName() + ENDED_BY_REST
                                : GONE) +
                           path;
        if (stashed.storageDirectory.empty())
        {
            stashed = stashElsewhere(path, id, file, problems);
            if (stashed.storageDirectory.empty())
            {
                editsLost = true;
                lines.push_back(line + " could not be stashed: " + problems);
                continue;
            }
            line += " could not be stashed in the change store: " + problems + "; they are stashed in " +
                    stashed.storageDirectory;
        }
        else
        {
            line += " are stashed";
        }
        if (!stashed.unconfirmed.empty())
        {
            line += ", but " + UNCONFIRMED + " (" + stashed.unconfirmed + ")";
        }
        // Edits over a file that its name no longer holds can never load
        // over that name: the document as shown goes beside the stash.
        if (file && !isUnderItsName(*file))
        {
            line += "; " + path + " is no longer the file they were made over (it was replaced or removed): ";
            try
            {
                const WrittenFile shown = writeDocumentAsShown(path, id, file, stashed.storageDirectory);
                line += "the whole document as shown is in " + shown.path;
                if (!shown.unconfirmed.empty())
                {
                    line += ", but " + DOCUMENT_UNCONFIRMED + " (" + shown.unconfirmed + ")";
                }
            }
            catch (const std::exception& error)
            {
                line += "the whole document as shown could not be written beside the stash: " +
                        utils::errorText(error);
            }
        }
        lines.push_back(line + "; " + startLine(path, stashed.storageDirectory, id));
    }
    for (std::string& line : lines)
    {
        line = utils::helpers::Conversion::escapeControlBytes(line);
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
            lines.push_back(utils::helpers::Conversion::escapeControlBytes(
                "Ostrel: The lines above could not be written to " + logPath + " : " + utils::errorText(error)));
        }
    }
    terminalLossReport = std::move(lines);
}
} // namespace ostrel::reader
