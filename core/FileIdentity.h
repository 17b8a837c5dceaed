#pragma once

#include <sys/stat.h>

#include <string>

namespace ostrel::utils
{
// Whether a name still holds the file one holds: the same device and inode
// under the name itself (a link there is not followed), so that nothing was
// put in its place since the file was opened or looked at.
class FileIdentity
{
public:
    // The file that held describes (as fstat or lstat gave it).
    static bool doesNameHold(const std::string& path, const struct stat& held);
    // The file open as fd; false when fd cannot be examined.
    static bool doesNameHold(const std::string& path, int fd);
    // Whether two descriptions are of one file.
    static bool isSameFile(const struct stat& one, const struct stat& other);
    // Whether now describes the file then described, as it was then: the
    // same file, of the same size and last written at the same time.
    static bool isUnchanged(const struct stat& then, const struct stat& now);
};
} // namespace ostrel::utils
