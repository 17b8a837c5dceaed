#pragma once

#include "document/AbstractStorageFactory.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace ostrel::utils::storage
{
// Makes in-memory storages and keeps them in one table shared by all its
// instances. The first request of a name registers a new storage; later
// requests get copies of the registered one.
class InMemoryStorageFactory : public AbstractStorageFactory
{
public:
    InMemoryStorageFactory() = default;

    std::shared_ptr<AbstractStorage> getStorage(const std::string& name, const datatypes::Uuid& window) override;
    std::shared_ptr<AbstractStorage> getStorageWithUtf8Check(const std::string& name) override;
    bool isFileExist(const std::string& name) override;
    // An unregistered "from" is an error (OstrelRuntimeException) and
    // changes nothing.
    void changeFileName(std::string from, std::string to, const datatypes::Uuid& window) override;
    void removeAllStorages() override;
    void removeStorage(const std::string& name) override;
    // std::out_of_range for an unregistered name. The renamed storage
    // replaces one registered under the new name, as a file rename would.
    void removeSuffixFromStorageName(const std::string&& name, const std::string& suffix) override;
    ~InMemoryStorageFactory() override = default;

    // The registered names, each cut after its last '/', one unit per byte.
    std::set<std::u32string> getAllFiles();

    static std::unordered_map<std::string, std::shared_ptr<AbstractStorage>> storageSpace;

private:
    std::shared_ptr<AbstractStorage> getOrRegister(const std::string& name);
};
} // namespace ostrel::utils::storage
