#pragma once

#include "core/Configuration.h"
#include "core/Globals.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test
{
// The bytes of a text and the text of some bytes.
inline std::vector<char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline std::string textOf(const std::vector<char>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// A fresh directory under the temporary directory, removed with its
// content when the object goes.
class StorageTempDir
{
public:
    StorageTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-storage-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        path = std::filesystem::canonical(pattern).string();
    }
    ~StorageTempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path, ignored);
    }
    StorageTempDir(const StorageTempDir&) = delete;
    StorageTempDir& operator=(const StorageTempDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// Installs a Configuration built from a settings file in a temporary HOME
// (or from the defaults when settings is empty) as the global one, with the
// global hex flag taken from it, and puts the previous state back.
class StorageEnvironment
{
public:
    explicit StorageEnvironment(const std::string& settings = "")
    {
        if (const char* old = std::getenv("HOME"))
        {
            savedHome = old;
        }
        setenv("HOME", home.path.c_str(), 1);
        if (!settings.empty())
        {
            std::filesystem::create_directories(home.path + "/.ostrel");
            std::ofstream(home.path + "/.ostrel/ostrelConfig.json", std::ios::binary) << settings;
        }
        savedConfiguration = std::move(configuration);
        savedHexMode = isHexMode;
        configuration = std::make_unique<const config::Configuration>("ostrelConfig.json", nullptr);
        isHexMode = configuration->isHexMode();
    }
    ~StorageEnvironment()
    {
        configuration = std::move(savedConfiguration);
        isHexMode = savedHexMode;
        if (savedHome)
        {
            setenv("HOME", savedHome->c_str(), 1);
        }
        else
        {
            unsetenv("HOME");
        }
    }
    StorageEnvironment(const StorageEnvironment&) = delete;
    StorageEnvironment& operator=(const StorageEnvironment&) = delete;

    StorageTempDir home;

private:
    std::optional<std::string> savedHome;
    std::unique_ptr<const config::Configuration> savedConfiguration;
    bool savedHexMode = false;
};

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The user that the permission tests run as when the tests run as root
// (root passes every permission check).
constexpr uid_t NOBODY = 65534;

// Runs body in a child process and gives its exit status (-1 when it did
// not exit normally). The body returns 0 for success; a failed expectation
// is reported as a non-zero status. asNobody: the child drops to NOBODY
// first (only possible for root), a member of the groups given besides.
inline int runInChild(const std::function<int()>& body, bool asNobody = false, const std::vector<gid_t>& groups = {})
{
    const pid_t child = fork();
    if (child == 0)
    {
        int status = 0;
        if (asNobody &&
            (setgroups(groups.size(), groups.data()) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
        {
            status = 100;
        }
        else
        {
            try
            {
                status = body();
            }
            catch (...)
            {
                status = 101;
            }
        }
        std::_Exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status);
}
} // namespace ostrel::test
