#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::utils
{
class FileAttributes;
}

namespace ostrel::action
{
class FileRangeCopierInterface;
class SaveLock;

// Writes a new file beside the one it is to replace, so that the file being
// replaced is never touched until the new one is complete and on disk.
//
// The new file is made without a name in the target's folder (O_TMPFILE)
// where the file system allows it, and gets a name only once it is
// complete, the moment before it is renamed over the target: a run that
// ends meanwhile, however it ends, leaves nothing behind. Elsewhere it is
// made under a hidden name beside the target (".notes.txt.oxl"); a run
// killed meanwhile leaves it behind, for a later save to remove (below).
// (SIGTERM and a hang-up end a run only between two commands.)
//
// A hidden name is "." + the target's name + ".oxl", shortened where that
// would pass the folder's limit on the length of a name (and never the
// target's own name), or with a number before ".oxl" (".notes.txt.1.oxl")
// when the name is taken. A link never replaces what holds a name. A file
// found under such a name that is a leftover of a run that has ended (a
// regular file of the user that no live save holds locked, of the mode a
// save's file has until it is finished, or the one that the save of an
// ended run recorded under the target's lock, see SaveLock) is removed;
// anything else there is never touched. A save holds its file locked
// (flock) from before the file has a name until after the rename that
// takes the name away, and for as long as it keeps a partly written file.
// The file carries nothing of the save's own: what it is, its name and the
// locks tell.
//
// Every write is checked, and every message names the target, never the
// hidden name. finish() gives the file its length and what the replaced
// file carried, and syncs it; replace() renames it over the target in one
// step, checks that the target's name holds it, and syncs the folder.
// Unless the file was replaced or kept, the destructor removes it: only
// ever the file this writer created, while its name still holds it.
class AtomicFileWriter
{
public:
    // Throws OstrelRuntimeException, with the system's reason, when no new
    // file can be made in the target's folder.
    explicit AtomicFileWriter(const std::string& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends n bytes (at most the vector's size); throws on a failed write.
    void write(const std::vector<char>& bytes, uint64_t n);
    // Appends n bytes of the open file in, from the offset on, copied by
    // the copier inside the system. Returns how many it appended: fewer
    // than n where the copier stopped short of them (the end of in) or
    // refused the copy as unsupported (another file system, a file system
    // or a kernel without support); the caller writes the rest. Throws on
    // any other failure, a full or failing disk.
    [[nodiscard]] uint64_t copyFrom(int in, uint64_t offset, uint64_t n, FileRangeCopierInterface& copier);
    // Appends n bytes that are never written: a hole, which reads as zeros
    // and takes no room on disk.
    void skip(uint64_t n);
    // Gives the file its full length (a hole at its end included) and, from
    // the file it replaces, what that carried (none: only the permission
    // bits of permissions, or 0600 without them), then syncs it.
    // whileReadable runs once the file holds all it will hold, before it
    // takes a mode that may keep its owner from reading it: the last moment
    // to open it again for reading (openForReading).
    void finish(const utils::FileAttributes* replaced, const struct stat* permissions = nullptr,
                const std::function<void()>& whileReadable = {});
    // A way to read the file again, for what goes on with it once it has
    // its final name: a new descriptor for reading only, and a path that
    // reaches the same file (the process's own link to that descriptor;
    // where /proc is missing, the hidden name that the file has from the
    // start there, checked to hold it). To be opened while the file may
    // still be read (see finish). Nothing when it cannot be opened.
    struct Reading
    {
        int descriptor;
        std::string path;
    };
    std::optional<Reading> openForReading() const;
    // Gives the file a hidden name in the target's folder if it has none
    // yet, and returns its name.
    const std::string& name();
    // Closes the file, reporting a failure; a name it has stays.
    void close();
    // After finish: renames the file over target, checks that target now
    // names it (throws when another file took its hidden name before the
    // rename), then closes it and syncs the folder. Returns why the name
    // could not be confirmed on disk (a failed close or folder sync): the
    // file has its name then all the same. Empty when all went well.
    // With onlyNew the rename replaces nothing: where target holds a file
    // by then, the file written goes and OstrelFileConcurrentlyModified-
    // Exception is thrown (a file system that cannot rename so renames as
    // ever).
    [[nodiscard]] std::string replace(const std::string& target, bool onlyNew = false);
    // The caller has renamed the named file to finalName itself: nothing
    // is left to remove. Closes the file and syncs the folder; returns why
    // the name could not be confirmed on disk, as replace does.
    [[nodiscard]] std::string handedOver(const std::string& finalName);
    // Records in the lock of the target (taken) that this file is about to
    // take the target's name.
    void recordIn(SaveLock& lock) const;
    // Whether name holds this writer's file, as long as it is open.
    bool holds(const std::string& name) const;
    // Gives the file a name if it has none, and leaves it on disk (a partly
    // written file the caller decides about). It stays locked while the run
    // lasts, so that no other save takes it for a leftover meanwhile.
    void keep();
    // Closes the file and removes its name if the name still holds it;
    // never throws.
    void discard() noexcept;

    // The file's name; empty while it has none.
    const std::string& getPath() const { return path; }
    // The bytes appended so far: where the next ones go.
    uint64_t getSize() const { return size; }

    // Removes the leftovers of ended runs under the hidden names of target;
    // the file recorded under target's lock is known only while no save
    // holds it (the lock is taken for the look, when free).
    static void removeLeftovers(const std::string& target);
    // The same with the lock held by the caller, who found the file that
    // the save of an ended run recorded under it (SaveLock::abandoned).
    static void removeLeftovers(const std::string& target, const std::optional<struct stat>& abandoned);
    // The hidden name of target at the given attempt (0: the first choice),
    // within the folder's limit on the length of a name.
    static std::string hiddenName(const std::string& target, unsigned attempt);
    // The permission bits a file made anew gets from the system: 0666 less
    // the process's umask.
    static mode_t newFileMode();

private:
    void createNamed();

    std::string target;
    std::string path;
    int descriptor = -1;
    uint64_t size = 0;
    // The file's length on disk lags behind size (skipped bytes at its end).
    bool holeAtEnd = false;
    bool done = false;
};
} // namespace ostrel::action
