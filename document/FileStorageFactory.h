#pragma once

#include "core/FilesystemInterface.h"
#include "document/AbstractStorageFactory.h"

#include <memory>
#include <string>

namespace ostrel::utils::storage
{
// The factory of the run: every call opens a new FileStorage; it holds none.
// Window directories go under the storage directory of the settings, or
// under the one given to the constructor (a stash written elsewhere).
class FileStorageFactory : public AbstractStorageFactory
{
public:
    FileStorageFactory();
    // storageDirectory ends in '/'.
    explicit FileStorageFactory(std::string storageDirectory);

    // The directory that holds the window directories, ending in '/'.
    std::string getStorageDirectory() const;

    // Makes the window directory (storage directory + window id, mode 0700)
    // when it is missing; refuses one that is a symbolic link or belongs to
    // another user.
    std::shared_ptr<AbstractStorage> getStorage(const std::string& name, const datatypes::Uuid& window) override;
    std::shared_ptr<AbstractStorage> getStorageWithUtf8Check(const std::string& name) override;
    std::shared_ptr<AbstractStorage> getStorageOfOpenFile(int readDescriptor, const std::string& reachableAs,
                                                                  const std::string& name) override;
    bool isFileExist(const std::string& name) override;
    // One rename(2): the target is replaced atomically, never deleted first.
    void changeFileName(std::string from, std::string to, const datatypes::Uuid& window) override;
    void removeAllStorages() override;
    // A missing file is not an error; a failing remove is.
    void removeStorage(const std::string& name) override;
    void removeSuffixFromStorageName(const std::string&& name, const std::string& suffix) override;
    ~FileStorageFactory() override = default;

private:
    std::unique_ptr<FilesystemInterface> filesystem;
    std::string storageDirectory; // empty: the one of the settings

    void makeWindowDirectory(const datatypes::Uuid& window);
    void renameFile(const std::string& from, const std::string& to);
};
} // namespace ostrel::utils::storage
