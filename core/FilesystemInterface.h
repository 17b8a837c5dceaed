#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::utils
{
// Every question the editor asks of the file system goes through this
// interface, so that storages, settings and actions can be given another
// implementation in tests.
class FilesystemInterface
{
public:
    virtual std::vector<std::string> getAllFiles(std::string directory) = 0;
    virtual std::string getAbsolutePath(const std::string& path) = 0;
    virtual uint64_t getFileSize(std::string path) = 0;
    virtual std::string getCurrentDirectory() = 0;
    virtual std::string getUserName() = 0;
    virtual bool hasFolderExecutePermissions(std::string path) = 0;
    virtual bool hasFolderWritePermissions(std::string path) = 0;
    virtual bool hasDiskEnoughSpace(std::string path, uint64_t bytes) = 0;
    virtual bool isRegularFile(std::string path) = 0;
    virtual bool isFileDirectory(std::string path) = 0;
    virtual bool isFileExist(std::string path) = 0;
    virtual bool isFolderEmpty(std::string path) = 0;
    virtual bool isFolderExist(std::string path) = 0;
    virtual void createDirectory(const std::string& parent, const std::string& name) = 0;
    virtual int removeDir(std::string path) = 0;
    virtual int removeFile(std::string path) = 0;
    virtual ~FilesystemInterface() {}
};
} // namespace ostrel::utils
