#pragma once

#include "core/Uuid.h"
#include "document/AbstractStorage.h"

#include <memory>
#include <string>

namespace ostrel::utils::storage
{
// Storages are asked of a factory by name, and renamed or removed through
// it, so that callers work on files and on memory alike.
class AbstractStorageFactory
{
public:
    // A storage of the name for a window's change store.
    virtual std::shared_ptr<AbstractStorage> getStorage(const std::string& name, const datatypes::Uuid& window) = 0;
    // A storage over a document.
    virtual std::shared_ptr<AbstractStorage> getStorageWithUtf8Check(const std::string& name) = 0;
    // A storage over a document read through the open file readDescriptor,
    // which it takes over, and reachableAs, and known by name (see
    // FileStorage). Nothing from a factory without such storages (the
    // descriptor is closed).
    virtual std::shared_ptr<AbstractStorage> getStorageOfOpenFile(int readDescriptor, const std::string& reachableAs,
                                                                  const std::string& name);
    virtual bool isFileExist(const std::string& name) = 0;
    // Gives the storage "from" the name "to", replacing what "to" held. A
    // missing "from" is an error that leaves "to" untouched.
    virtual void changeFileName(std::string from, std::string to, const datatypes::Uuid& window) = 0;
    virtual void removeAllStorages() = 0;
    virtual void removeStorage(const std::string& name) = 0;
    // Renames name to name cut before the first occurrence of suffix.
    virtual void removeSuffixFromStorageName(const std::string&& name, const std::string& suffix) = 0;
    virtual ~AbstractStorageFactory() = default;

    // The name cut before the first occurrence of suffix; the whole name
    // when suffix does not occur.
    static std::string cutAtSuffix(const std::string& name, const std::string& suffix);
};
} // namespace ostrel::utils::storage
