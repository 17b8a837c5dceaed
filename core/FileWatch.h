#pragma once

#include <string>

namespace ostrel::utils
{
// Tells when another program may have changed one file: a watch of the
// kernel on the file's folder, filtered by the file's name, so that renames
// over the name (another program's save, `sed -i`, `mv`) are seen as well
// as writes. Its descriptor becomes readable when something happened and
// can join a wait for keys. Where the system gives no watch, the
// descriptor is -1 and the caller looks at the file now and then instead.
// Main thread only.
class FileWatch
{
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches the file at this path from now on (the same path again costs
    // nothing). A folder that cannot be watched leaves no watch.
    void follow(const std::string& path);
    // Readable while events wait; -1 when there is no watch.
    int getDescriptor() const;
    // Reads every event that waits; true when one of them may concern the
    // file (its name, the folder itself, or events lost to an overflow).
    bool takeEvents();

private:
    int descriptor = -1;
    int watched = -1;
    std::string followed;
    std::string name;
};
} // namespace ostrel::utils
