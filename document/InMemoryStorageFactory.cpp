/*
 * Hands out in-memory storages by name from one static table. A name's first request creates a
 * storage, registers it and returns that same object, so what its caller writes is there for later
 * requests, which copy the registered content as it stands at that moment. Renaming moves the
 * shared pointer to another key and also renames the storage itself, so the two names change
 * together.
 */
#include "document/InMemoryStorageFactory.h"

#include "core/Exceptions.h"
#include "document/InMemoryStorage.h"

namespace ostrel::utils::storage
{
using exception::OstrelRuntimeException;

std::unordered_map<std::string, std::shared_ptr<AbstractStorage>> InMemoryStorageFactory::storageSpace;

std::shared_ptr<AbstractStorage> InMemoryStorageFactory::getOrRegister(const std::string& name)
{
    if (const auto registered = storageSpace.find(name); registered != storageSpace.end())
    {
        // A copy: what is written to it never reaches the registered one.
        return std::make_shared<InMemoryStorage>(name, registered->second->getRawStream(),
                                                 registered->second->getLastModificationTimestamp());
    }
    auto storage = std::make_shared<InMemoryStorage>(name, false);
    storageSpace.emplace(name, storage);
    return storage;
}

std::shared_ptr<AbstractStorage> InMemoryStorageFactory::getStorage(const std::string& name, const datatypes::Uuid&)
{
    return getOrRegister(name);
}

std::shared_ptr<AbstractStorage> InMemoryStorageFactory::getStorageWithUtf8Check(const std::string& name)
{
    return getOrRegister(name);
}

bool InMemoryStorageFactory::isFileExist(const std::string& name)
{
    return storageSpace.contains(name);
}

void InMemoryStorageFactory::changeFileName(std::string from, std::string to, const datatypes::Uuid&)
{
    const auto source = storageSpace.find(from);
    if (source == storageSpace.end() || source->second == nullptr)
    {
        throw OstrelRuntimeException("Could not change file name from ", from, " to ", to);
    }
    // This second owner keeps the storage alive once its entry is erased. Erasing before inserting
    // also lets a rename to the same name keep its entry.
    auto storage = source->second;
    storageSpace.erase(from);
    storageSpace.insert_or_assign(to, storage);
    storage->changeName(to);
}

void InMemoryStorageFactory::removeAllStorages()
{
    storageSpace.clear();
}

void InMemoryStorageFactory::removeStorage(const std::string& name)
{
    storageSpace.erase(name);
}

void InMemoryStorageFactory::removeSuffixFromStorageName(const std::string&& name, const std::string& suffix)
{
    auto storage = storageSpace.at(name);
    storageSpace.erase(name);
    storage->changeName(cutAtSuffix(name, suffix));
    storageSpace.insert_or_assign(storage->getName(), storage);
}

std::set<std::u32string> InMemoryStorageFactory::getAllFiles()
{
    std::set<std::u32string> names;
    for (const auto& [name, storage] : storageSpace)
    {
        // "a/b/x" gives "x"; "c/x" gives the same, and the set keeps one of them.
        const auto slash = name.find_last_of('/');
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        std::u32string wide;
        for (char byte : last)
        {
            // Without the cast a negative char such as 0xC3 would widen to 0xFFFFFFC3 instead of
            // 0xC3.
            wide.push_back(static_cast<unsigned char>(byte));
        }
        names.insert(wide);
    }
    return names;
}
} // namespace ostrel::utils::storage
