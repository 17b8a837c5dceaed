/*
 * Answers file-system questions through the operating system. Failures show in different ways: the
 * size, path, user and directory-creating calls throw, the yes/no ones give false, and the
 * removals return nonzero.
 */
#pragma once

#include "core/FilesystemInterface.h"

namespace ostrel::utils
{
// Thin, stateless calls to POSIX and std::filesystem.
class Filesystem : public FilesystemInterface
{
public:
    std::vector<std::string> getAllFiles(std::string directory) override;
    std::string getAbsolutePath(const std::string& path) override;
    uint64_t getFileSize(std::string path) override;
    std::string getCurrentDirectory() override;
    std::string getUserName() override;
    bool hasFolderExecutePermissions(std::string path) override;
    bool hasFolderWritePermissions(std::string path) override;
    // Needs strictly more than the asked bytes: 100 available do not satisfy 100.
    bool hasDiskEnoughSpace(std::string path, uint64_t bytes) override;
    bool isRegularFile(std::string path) override;
    bool isFileDirectory(std::string path) override;
    bool isFileExist(std::string path) override;
    // Empty means exactly two listed names, "." and "..".
    bool isFolderEmpty(std::string path) override;
    bool isFolderExist(std::string path) override;
    // The parent must already exist, because its absolute path is resolved first.
    void createDirectory(const std::string& parent, const std::string& name) override;
    int removeDir(std::string path) override;
    int removeFile(std::string path) override;
    ~Filesystem() override {}
};
} // namespace ostrel::utils
