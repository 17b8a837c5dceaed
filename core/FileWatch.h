#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace ostrel::utils
{
// Tells when another program may have changed one file, through two
// watches of the kernel: one on the file itself, which sees its content
// written through any of its names (a hard link in another folder
// included), and one on its folder, filtered by the file's name, which sees
// the name get another file (another program's save, `sed -i`, `mv`), or
// none. Writes to other files of the folder wake nothing; other files made,
// removed or renamed there are read and dropped in bulk, and hold the watch
// back for a while, so that a busy folder wakes the editor about ten times
// a second. Its descriptor becomes readable when something happened and
// can join a wait for keys.
// After a change was taken in, a pause holds the events back for a while
// (the descriptor then is a timer's), so that a file written all the time
// is looked at a few times a second, not once per write. Where the system
// gives no watch, the descriptor is -1 and the caller looks at the file now
// and then instead.
// Main thread only.
class FileWatch
{
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches the name at this path, and the file that the descriptor
    // reads (the file the name holds now when the descriptor is -1), from
    // now on; the same again costs nothing. What cannot be watched (a
    // folder gone) is left unwatched.
    void follow(const std::string& path, int heldDescriptor = -1);
    // Readable while events wait, or once a pause ends; -1 when there is
    // no watch.
    int getDescriptor() const;
    // Reads every event that waits; true when one of them may concern the
    // file (its content, its name, the folder itself, or events lost to an
    // overflow). During a pause nothing is read and the answer is false;
    // once the pause is over it ends here. Events of other names alone
    // start a pause.
    bool takeEvents();
    // Holds the events back for the time given: the descriptor becomes
    // readable when it has passed.
    void pause(std::chrono::milliseconds duration);

private:
    int descriptor = -1;
    int timer = -1;
    bool paused = false;
    // The folder's watch and the file's, -1 when there is none.
    int folderWatch = -1;
    int fileWatch = -1;
    std::string followed;
    std::string name;
    // The file the file's watch is on.
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    void watchFile(const std::string& path, int heldDescriptor);
};
} // namespace ostrel::utils
