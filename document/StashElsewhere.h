#pragma once

#include "core/Uuid.h"

#include <memory>
#include <string>

namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::printer
{
class PrintingOrchestratorInterface;

// Where a stash goes that the change store cannot take (a full or
// unwritable store at a hang-up): a fresh private folder of its own, made
// under the temporary directory ($TMPDIR, or /tmp when it is unset), else
// beside the file itself; the folder is the storage directory to start
// with.
class StashElsewhere
{
public:
    // Where the stash was written whole (empty: nowhere), and what could
    // not be confirmed about it (empty: nothing), such as a sync of its
    // folder that failed.
    struct Outcome
    {
        std::string storageDirectory;
        std::string unconfirmed;
    };

    // Stashes the window's changes over file (the file of path) into the
    // first place that takes them; each place's failure is added to
    // problems. A stash once written whole stays, whatever fails after it;
    // a folder whose stash was cut short goes again.
    [[nodiscard]] static Outcome stash(PrintingOrchestratorInterface& orchestrator, const std::string& path,
                         const utils::datatypes::Uuid& window,
                         const std::shared_ptr<utils::storage::AbstractStorage>& file, std::string& problems);
};
} // namespace ostrel::printer
