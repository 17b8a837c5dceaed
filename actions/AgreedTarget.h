#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// What a save may replace under its target's name: what its user agreed
// to. Either the edited file as the window read it (a save over the
// document's own name that nothing asked about), or what one look at the
// name found when its user was asked: a file as it was then (the same
// file, of the same size and write time), or no file at all (a new name,
// where nothing that another program puts there meanwhile is replaced).
// The questions of ':w' and the save's last look before its rename ask the
// same thing of it, isHeldBy.
class AgreedTarget
{
public:
    // No file: the name is to hold none.
    AgreedTarget() = default;
    // The edited file as the storage read it, and still as the window sees
    // it: not found changed while edits were made over it.
    static AgreedTarget editedFile(std::shared_ptr<utils::storage::AbstractStorage> storage);
    // What name holds now (a link there is not followed).
    static AgreedTarget asFoundAt(const std::string& name);

    // Whether name still holds what was agreed to.
    bool isHeldBy(const std::string& name) const;
    // Whether what was agreed to is that the name holds no file.
    bool isNoFile() const;

private:
    std::shared_ptr<utils::storage::AbstractStorage> edited;
    std::optional<struct stat> found;
};
} // namespace ostrel::action
