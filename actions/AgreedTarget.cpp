/*
 * Records what a save's user agreed to replace, as an edited storage, an lstat snapshot or
 * neither, and compares that with a fresh lstat of the name each time isHeldBy is asked.
 */
#include "actions/AgreedTarget.h"

#include "core/FileIdentity.h"
#include "document/AbstractStorage.h"

namespace ostrel::action
{
namespace
{
std::optional<struct stat> lookAt(const std::string& name)
{
    struct stat found
    {
    };
    if (::lstat(name.c_str(), &found) != 0)
    {
        return std::nullopt;
    }
    return found;
}
} // namespace

AgreedTarget AgreedTarget::editedFile(std::shared_ptr<utils::storage::AbstractStorage> storage)
{
    AgreedTarget agreed;
    agreed.edited = std::move(storage);
    return agreed;
}

AgreedTarget AgreedTarget::asFoundAt(const std::string& name)
{
    AgreedTarget agreed;
    agreed.found = lookAt(name);
    return agreed;
}

bool AgreedTarget::isHeldBy(const std::string& name) const
{
    const std::optional<struct stat> now = lookAt(name);
    if (edited)
    {
        return now && edited->standsOn(*now) && !edited->wasConcurrentlyModified();
    }
    // With a snapshot, a file must be there and be unchanged: 10 bytes then and 12 now is a no.
    // Without one, the name must hold nothing.
    return found ? now && utils::FileIdentity::isUnchanged(*found, *now) : !now;
}

bool AgreedTarget::isNoFile() const
{
    return !edited && !found;
}
} // namespace ostrel::action
