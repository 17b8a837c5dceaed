#include "core/Filesystem.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::utils
{
using exception::OstrelRuntimeException;

namespace
{
constexpr std::size_t PATH_BUFFER_SIZE = 4096;
static_assert(PATH_BUFFER_SIZE >= PATH_MAX, "realpath needs PATH_MAX bytes");
} // namespace

std::vector<std::string> Filesystem::getAllFiles(std::string directory)
{
    // A directory that cannot be opened gives no names at all, which its
    // callers take as "not empty".
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
    {
        return names;
    }
    while (const dirent* entry = readdir(dir))
    {
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

std::string Filesystem::getAbsolutePath(const std::string& path)
{
    if (path.empty())
    {
        return {};
    }
    const std::string expanded =
        path.front() == '~' ? config::Configuration::getHomeDirectory() + path.substr(1) : path;
    char buffer[PATH_BUFFER_SIZE];
    if (realpath(expanded.c_str(), buffer) == nullptr)
    {
        throw OstrelRuntimeException("Path is invalid :", expanded);
    }
    return std::string(buffer);
}

uint64_t Filesystem::getFileSize(std::string path)
{
    return std::filesystem::file_size(path);
}

std::string Filesystem::getCurrentDirectory()
{
    char buffer[PATH_BUFFER_SIZE];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
    {
        throw OstrelRuntimeException("Could get current dir");
    }
    return std::string(buffer);
}

std::string Filesystem::getUserName()
{
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr || entry->pw_name == nullptr)
    {
        throw OstrelRuntimeException("");
    }
    return std::string(entry->pw_name);
}

bool Filesystem::hasFolderExecutePermissions(std::string path)
{
    return access(path.c_str(), X_OK) == 0;
}

bool Filesystem::hasFolderWritePermissions(std::string path)
{
    // The folder of a name in the root is the root; a path without a
    // folder is asked about whole.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? path : FileWrites::folderOf(path);
    return access(folder.c_str(), W_OK) == 0;
}

bool Filesystem::hasDiskEnoughSpace(std::string path, uint64_t bytes)
{
    // Free space belongs to the file system the target will live on: ask
    // about the nearest part of the path that exists (the path itself, or
    // its closest existing parent directory).
    try
    {
        if (path.empty())
        {
            return false;
        }
        std::filesystem::path probe(path);
        std::error_code error;
        while (!std::filesystem::exists(probe, error))
        {
            if (!probe.has_relative_path() && probe.has_root_path())
            {
                return false;
            }
            std::filesystem::path parent = probe.parent_path();
            if (parent.empty())
            {
                parent = ".";
            }
            if (parent == probe)
            {
                return false;
            }
            probe = parent;
        }
        const std::filesystem::space_info space = std::filesystem::space(probe);
        // A file system that reports no size at all (ramfs: no blocks, none
        // free) cannot tell; it is not full.
        return space.capacity == 0 || space.available > bytes;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool Filesystem::isRegularFile(std::string path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Filesystem::isFileDirectory(std::string path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Filesystem::isFileExist(std::string path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool Filesystem::isFolderEmpty(std::string path)
{
    return getAllFiles(path).size() == 2;
}

bool Filesystem::isFolderExist(std::string path)
{
    return access(path.c_str(), F_OK) == 0;
}

void Filesystem::createDirectory(const std::string& parent, const std::string& name)
{
    FilesystemInterface& self = *this;
    const std::string directory = self.getAbsolutePath(parent) + "/" + name;
    if (mkdir(directory.c_str(), 0775) == -1)
    {
        const int error = errno;
        throw OstrelRuntimeException("Cannot create dir :", parent, name, error);
    }
}

int Filesystem::removeDir(std::string path)
{
    return rmdir(path.c_str());
}

int Filesystem::removeFile(std::string path)
{
    return std::remove(path.c_str());
}
} // namespace ostrel::utils
