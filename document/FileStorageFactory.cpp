/*
 * Opens storages over files and renames or deletes those files. getStorage and changeFileName
 * first go through makeWindowDirectory, so a refused window directory stops them before a file is
 * opened or renamed. Both renaming methods end in renameFile, which throws when the rename fails
 * and otherwise syncs the target's folder. The factory keeps a file system helper and an optional
 * directory, and no record of the storages it hands out.
 */
#include "document/FileStorageFactory.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "document/FileStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>

namespace ostrel::utils::storage
{
using exception::OstrelRuntimeException;

FileStorageFactory::FileStorageFactory() : filesystem(std::make_unique<Filesystem>()) {}

FileStorageFactory::FileStorageFactory(std::string storageDirectory)
    : filesystem(std::make_unique<Filesystem>()), storageDirectory(std::move(storageDirectory))
{
}

std::string FileStorageFactory::getStorageDirectory() const
{
    // The settings are asked on each call, so a factory without a directory of its own follows a
    // change made there during the run.
    return storageDirectory.empty() ? configuration->getStorageDirectory() : storageDirectory;
}

void FileStorageFactory::makeWindowDirectory(const datatypes::Uuid& window)
{
    const std::string storageDirectory = getStorageDirectory();
    // No separator is added here: the storage directory must end in '/', or the window id would
    // run into its last component.
    const std::string directory = storageDirectory + window.getString();
    if (!filesystem->isFileExist(directory))
    {
        filesystem->createDirectory(storageDirectory, window.getString());
        // The window's changes are the user's text: for the user alone.
        ::chmod(directory.c_str(), 0700);
    }
    // A directory planted by someone else (or a link to one) would receive
    // the user's text; refuse it.
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it, so a link to a directory fails
    // the S_ISDIR test. A directory just made is checked too, which turns a failed creation into
    // an exception.
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
    {
        throw OstrelRuntimeException("Storage directory corrupted...");
    }
}

void FileStorageFactory::renameFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
    {
        throw OstrelRuntimeException("Could not change file name from ", from, " to ", to);
    }
    // The new name is an entry of the folder, so the folder has to reach the disk for the rename
    // to survive a crash.
    FileWrites::syncFolder(FileWrites::folderOf(to));
}

std::shared_ptr<AbstractStorage> FileStorageFactory::getStorage(const std::string& name,
                                                                const datatypes::Uuid& window)
{
    makeWindowDirectory(window);
    return std::make_shared<FileStorage>(name, false);
}

std::shared_ptr<AbstractStorage> FileStorageFactory::getStorageWithUtf8Check(const std::string& name)
{
    return std::make_shared<FileStorage>(name, true);
}

std::shared_ptr<AbstractStorage> FileStorageFactory::getStorageOfOpenFile(int readDescriptor,
                                                                         const std::string& reachableAs,
                                                                         const std::string& name)
{
    return std::make_shared<FileStorage>(readDescriptor, reachableAs, name);
}

bool FileStorageFactory::isFileExist(const std::string& name)
{
    return filesystem->isFileExist(name);
}

void FileStorageFactory::changeFileName(std::string from, std::string to, const datatypes::Uuid& window)
{
    makeWindowDirectory(window);
    // Opening a missing source would create it empty and the rename would
    // then replace the target with nothing.
    if (!filesystem->isFileExist(from))
    {
        throw OstrelRuntimeException("Could not change file name from ", from, " to ", to);
    }
    renameFile(from, to);
}

void FileStorageFactory::removeAllStorages() {}

void FileStorageFactory::removeStorage(const std::string& name)
{
    if (!filesystem->isFileExist(name))
    {
        return;
    }
    // The file may vanish between the check above and this call; ENOENT then means the work is
    // already done.
    if (filesystem->removeFile(name) != 0 && errno != ENOENT)
    {
        throw OstrelRuntimeException("Could not delete file : ", name, ":", std::strerror(errno));
    }
}

void FileStorageFactory::removeSuffixFromStorageName(const std::string&& name, const std::string& suffix)
{
    // Unlike changeFileName, this makes no window directory and does not look for the source
    // first; a missing source makes the rename itself fail and throw.
    renameFile(name, cutAtSuffix(name, suffix));
}
} // namespace ostrel::utils::storage
