// Directory listing and change-store clean-up entries of Lambda.

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ostrel::utils::helpers
{
namespace
{
namespace fs = std::filesystem;
using exception::OstrelInvalidArgumentException;
using exception::OstrelLogicalException;
using exception::OstrelRuntimeException;

// The error number is a parameter because errno may be overwritten by later calls; a caller that
// does other work first has to save it.
[[noreturn]] void throwSystemError(const std::string& what, const std::string& path, int error)
{
    throw fs::filesystem_error(what, fs::path(path), std::error_code(error, std::system_category()));
}

// A window id names one directory right under the storage directory; an id
// that could name anything else (an empty id, "." or "..", one holding a
// "/" or a NUL byte) is refused before any path is built from it.
void checkWindowIdIsDirectoryName(const std::string& id)
{
    // A NUL has to be refused because the path later goes through c_str(), which ends at the first
    // one: an id of "a", NUL, "b" would name the directory "a".
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos)
    {
        throw OstrelInvalidArgumentException("Invalid session id:", id);
    }
}

// closedir also closes the descriptor that fdopendir took over, so the descriptor must not be
// closed separately once a DIR owns it.
struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};
} // namespace

// Cuts after the last slash and keeps that slash: "a/b.txt" gives "./a/" and "/etc/hosts" gives
// "/etc/". A path without a slash is not cut, so "notes" gives "./notes", and an empty path gives
// "./".
std::function<std::string(std::string)> Lambda::getFolderName = [](std::string path) -> std::string {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos)
    {
        path.erase(slash + 1);
    }
    if (!path.starts_with("./") && !path.starts_with("../") && !path.starts_with("/"))
    {
        path.insert(0, "./");
    }
    return path;
};

// Returns the names sorted, folders with a trailing "/". A path that is no directory, lacks the
// permission or cannot be opened gives an empty set rather than an exception.
std::function<std::set<std::u32string>(const std::u32string&)> Lambda::getAllFilesInDirectory =
    [](const std::u32string& directory) -> std::set<std::u32string> {
    std::set<std::u32string> names;
    const std::string path = Conversion::squeezeu32String(directory);

    std::error_code error;
    if (!fs::is_directory(fs::status(path, error)) || !Filesystem().hasFolderExecutePermissions(path))
    {
        return names;
    }

    // Opening is kept apart from walking because they fail differently: a failed open returns no
    // names, a failed step keeps those already found.
    fs::directory_iterator it;
    try
    {
        it = fs::directory_iterator(path);
    }
    catch (const std::exception&)
    {
        return names;
    }

    try
    {
        for (; it != fs::directory_iterator(); ++it)
        {
            const fs::directory_entry& entry = *it;
            fs::file_type type = entry.symlink_status().type();
            // A link is resolved so that one leading to a folder also gets its "/". The overload
            // with an error code does not throw on a dangling link, which is then listed as a
            // plain name.
            if (type == fs::file_type::symlink || type == fs::file_type::none)
            {
                type = fs::status(entry.path(), error).type();
            }
            std::string name = entry.path().filename().string();
            if (type == fs::file_type::directory)
            {
                name += "/";
            }
            names.insert(Lambda::mapStringToWideString(name));
        }
    }
    catch (const std::exception&)
    {
        // The names gathered so far are the answer.
    }
    return names;
};

// Removes the entries right inside the window's directory whose names contain the text. An empty
// text is found in every name, so it selects them all.
std::function<void(const datatypes::Uuid&, std::string)> Lambda::removeFilesContainingSubstring =
    [](const datatypes::Uuid& window, std::string text) {
        const std::string& id = window.getString();
        checkWindowIdIsDirectoryName(id);
        if (!configuration)
        {
            throw OstrelLogicalException("Settings are not loaded");
        }
        // No separator is inserted, so the storage directory has to end with its own "/".
        const std::string directory = configuration->getStorageDirectory() + id;

        struct stat status{};
        if (lstat(directory.c_str(), &status) != 0)
        {
            if (errno == ENOENT)
            {
                return; // the window has no directory: nothing to clean
            }
            throwSystemError("Cannot inspect the session directory", directory, errno);
        }
        if (S_ISLNK(status.st_mode))
        {
            throw OstrelRuntimeException("Session directory is a symbolic link:", directory);
        }

        // The directory is opened once, without following a link that may
        // have replaced it meanwhile, and every entry is removed relative to
        // that handle: nothing outside it is reached.
        const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            if (errno == ELOOP)
            {
                throw OstrelRuntimeException("Session directory is a symbolic link:", directory);
            }
            throwSystemError("Cannot open the session directory", directory, errno);
        }
        std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
        if (!dir)
        {
            // When fdopendir fails it has not taken the descriptor, so it is closed by hand, and
            // errno is saved first because close may change it.
            const int error = errno;
            close(fd);
            throwSystemError("Cannot open the session directory", directory, error);
        }
        // Asks the open handle and overwrites the earlier lstat result, so the owner checked is
        // that of the directory actually being read.
        if (fstat(fd, &status) != 0)
        {
            throwSystemError("Cannot inspect the session directory", directory, errno);
        }
        if (status.st_uid != geteuid())
        {
            throw OstrelRuntimeException("Session directory is not owned by the user:", directory);
        }

        // Names are gathered before anything is removed, because deleting during a readdir walk
        // leaves it unspecified which entries still show up. It also means that a read error
        // removes nothing.
        std::vector<std::string> doomed;
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call, since the work in the loop may set it.
        errno = 0;
        while (const dirent* entry = readdir(dir.get()))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name.find(text) != std::string::npos)
            {
                doomed.push_back(name);
            }
            errno = 0;
        }
        if (errno != 0)
        {
            throwSystemError("Cannot read the session directory", directory, errno);
        }

        for (const std::string& name : doomed)
        {
            struct stat entryStatus{};
            if (fstatat(fd, name.c_str(), &entryStatus, AT_SYMLINK_NOFOLLOW) != 0)
            {
                // An entry that vanished since the listing is already in the wanted state, so it
                // is skipped.
                if (errno == ENOENT)
                {
                    continue;
                }
                throwSystemError("Cannot inspect", directory + "/" + name, errno);
            }
            // A link is removed itself, never what it points to; a folder
            // goes only when it is empty.
            const int flags = S_ISDIR(entryStatus.st_mode) ? AT_REMOVEDIR : 0;
            // Any other failure, such as a folder that is not empty, stops the loop: earlier
            // entries stay removed and later ones stay in place.
            if (unlinkat(fd, name.c_str(), flags) != 0 && errno != ENOENT)
            {
                throwSystemError("Cannot remove", directory + "/" + name, errno);
            }
        }
    };
} // namespace ostrel::utils::helpers
