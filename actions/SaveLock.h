#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ostrel::action
{
// Makes a save's last look at what a name holds and its rename over that
// name one step for every run of the editor: each save of a name takes an
// exclusive lock (flock) before that look and keeps it until its rename is
// done. A save that waited for another's then finds the other's file under
// the name, and so never replaces it unseen.
//
// The lock is taken on a file of its own beside the name (see fileOf),
// made when it is missing, so that every save of the name can take it
// whatever the mode of the file under the name (one its user may neither
// read nor write included): opened for reading and writing by its owner,
// for reading by anyone else. The save that releases the lock removes that
// file again. A name whose lock file cannot be made or opened gets none.
// The file the name holds is locked too, where it can be opened, as runs
// of older builds lock only that; it is the file the name holds once the
// lock is granted: when another save's rename put a new file under the
// name meanwhile, the new file is locked in turn.
//
// While it holds the lock, a save records in the lock's file which file it
// is about to put under the name (record). A save that ends without
// releasing the lock (a run killed) leaves that record behind, and the
// next save that takes the lock learns which file it left (abandoned),
// whatever mode that file took and whatever it carries.
//
// A lock goes with its holder however the holder ends, but a stopped
// holder keeps it: a wait ends after a time limit, or when the caller says
// it is interrupted, which is asked between short pauses. A hang-up or
// SIGTERM is let through during the pauses (they are blocked elsewhere), so
// that the caller learns of it at once.
class SaveLock
{
public:
    enum class Outcome
    {
        // The name is locked.
        LOCKED,
        // Neither a lock file nor the file the name holds can be opened;
        // nothing is locked.
        NOTHING_TO_LOCK,
        INTERRUPTED,
        TIMED_OUT
    };

    // How a wait for another save's lock goes.
    struct Wait
    {
        std::chrono::milliseconds limit;
        // Called once, when the lock is found held and the wait begins.
        std::function<void()> begins;
        // Asked between pauses: whether to stop waiting.
        std::function<bool()> interrupted;
    };

    SaveLock() = default;
    // Releases the lock.
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    Outcome take(const std::string& name, const Wait& wait);
    // Takes the lock of name without waiting, and only where a lock file is
    // there already (nothing is made): false when there is none, or another
    // save holds it.
    bool takeIfFree(const std::string& name);
    // Records, while the lock is held, that the file open as fd, of size
    // bytes once finished, is about to take the name.
    void record(int fd, uint64_t size);
    // The file that a save of an ended run recorded, as found when the lock
    // was taken (its device, number and size).
    const std::optional<struct stat>& abandoned() const { return abandonedFile; }
    void release() noexcept;

    // The lock file of name: "." + its base name + ".oxl.lock" in its
    // folder, the base name shortened where the whole would pass the
    // folder's limit on the length of a name.
    static std::string fileOf(const std::string& name);
    // The regular file at path opened to take a lock on it, for reading, or
    // for writing where its user may only write it; without waiting (a FIFO
    // put there would wait for a writer) and without following a link. -1
    // when there is no regular file or it cannot be opened.
    static int openLockable(const std::string& path);

private:
    // Opens the lock file of name (making it when make is set); false when
    // it cannot be.
    bool openLockFile(const std::string& name, bool make);
    // Once the lock file is locked: whether its name still holds it (the
    // save that held it before may have removed it), and what it records.
    bool settleLockFile();
    // Closes the lock file without removing it.
    void closeLockFile() noexcept;

    std::string lockPath;
    int lockFile = -1;
    bool lockWritable = false;
    // The lock is held on a lock file opened for writing that holds no
    // other content than a record: this save records in it and removes it.
    bool ownsRecord = false;
    int heldFile = -1;
    std::optional<struct stat> abandonedFile;
};
} // namespace ostrel::action
