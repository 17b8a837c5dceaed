#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace ostrel::action
{
// Makes a save's last look at what a name holds and its rename over that
// name one step for every run of the editor: each save of a file takes an
// exclusive lock (flock) on the file the name holds before that look, and
// keeps it until its rename is done. A save that waited for another's then
// finds the other's file under the name, and so never replaces it unseen.
//
// The lock is held on the file the name holds once it is granted: when
// another save's rename put a new file under the name meanwhile, the new
// file is locked in turn. A name that holds no regular file (or one that
// cannot be opened) gets no lock; the look that follows sees what is there.
//
// A lock goes with its holder however the holder ends, but a stopped
// holder keeps it: a wait ends after a time limit, or when the caller says
// it is interrupted (ctrl+c), which is asked between short pauses.
class SaveLock
{
public:
    enum class Outcome
    {
        // The file the name holds is locked.
        LOCKED,
        // The name holds nothing that can be locked; nothing is.
        NOTHING_TO_LOCK,
        INTERRUPTED,
        TIMED_OUT
    };

    SaveLock() = default;
    // Releases the lock.
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // Waits for the lock on the file name holds, for at most limit.
    Outcome take(const std::string& name, std::chrono::milliseconds limit,
                 const std::function<bool()>& interrupted);
    void release() noexcept;

private:
    int descriptor = -1;
};
} // namespace ostrel::action
