#include "document/StashElsewhere.h"

#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/OstrelBaseException.h"
#include "document/FilePrintingStorage.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ostrel::printer
{
namespace
{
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
        parents.push_back(utils::FileWrites::folderOf(absolute.string()));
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

// The text of an error inside a sentence: without the blank after it.
std::string reasonOf(const std::exception& error)
{
    std::string reason = utils::errorText(error);
    reason.erase(reason.find_last_not_of(' ') + 1);
    return reason;
}
} // namespace

StashElsewhere::Outcome StashElsewhere::stash(PrintingOrchestratorInterface& orchestrator, const std::string& path,
                                              const utils::datatypes::Uuid& window,
                                              const std::shared_ptr<utils::storage::AbstractStorage>& file,
                                              std::string& problems)
{
    for (const std::string& parent : fallbackParents(path))
    {
        std::string folder;
        try
        {
            folder = makePrivateFolder(parent);
        }
        catch (const std::exception& error)
        {
            problems += "; nor in " + parent + " : " + utils::errorText(error);
            continue;
        }
        Outcome stashed;
        try
        {
            // A store of its own under the folder; the runs are still read
            // from the change store of the run.
            auto factory = std::make_shared<utils::storage::FileStorageFactory>(folder + "/");
            orchestrator.dumpCache(window, file, std::make_shared<FilePrintingStorage>(factory));
        }
        catch (const utils::exception::OstrelStashUnconfirmedException& error)
        {
            stashed.unconfirmed = reasonOf(error);
        }
        catch (const std::exception& error)
        {
            problems += "; nor in " + folder + " : " + utils::errorText(error);
            // Made by this run a moment ago: whatever it holds is a stash
            // cut short.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            continue;
        }
        // The stash is whole from here on, and nothing takes it away. The
        // names that lead to it are synced, so that it outlasts a crash as
        // the stash does; where that fails the line says so.
        for (const std::string& leading : {folder, parent})
        {
            try
            {
                utils::FileWrites::syncFolder(leading);
            }
            catch (const std::exception& error)
            {
                stashed.unconfirmed += (stashed.unconfirmed.empty() ? "" : "; ") + reasonOf(error);
            }
        }
        stashed.storageDirectory = folder;
        return stashed;
    }
    return {};
}
} // namespace ostrel::printer
