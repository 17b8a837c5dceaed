#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::action
{
class FileRangeCopierInterface;

// Writes a new file beside the one it is to replace, so that the file being
// replaced is never touched until the new one is complete and on disk.
//
// The new file is created exclusively with mode 0600 under the preferred
// temporary name, or, when something is there already (a file the user
// keeps under that name, a leftover of an earlier save), under the first
// free name with a number before its extension (".notes.txt.1.oxl"); what
// is there is never touched. Every write is checked, and finish() gives the
// file the final owner and permissions, syncs and closes it. replace() then renames it
// over the final name in one step and syncs the directory. Unless the file
// was finished or kept, the destructor removes it: only ever the file this
// writer created.
class AtomicFileWriter
{
public:
    // Throws OstrelRuntimeException, with the system's reason, when no
    // temporary file can be made.
    explicit AtomicFileWriter(const std::string& preferredPath);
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
    uint64_t copyFrom(int in, uint64_t offset, uint64_t n, FileRangeCopierInterface& copier);
    // Gives the file the owner and group of owner (none: leaves them as
    // created) and the permission bits of permissions (none: leaves 0600),
    // syncs and closes. An owner the process may not give (another user's,
    // for anyone but root) is left as created, as the system refuses it;
    // any other failure throws.
    void finish(const struct stat* permissions, const struct stat* owner = nullptr);
    // After finish: renames the file over target, then syncs the directory.
    void replace(const std::string& target);
    // Closes the file and leaves it on disk (a partly written file the
    // caller decides about).
    void keep();
    // Closes and removes the file; never throws.
    void discard() noexcept;

    // The name the file was created under.
    const std::string& getPath() const { return path; }
    // The bytes appended so far: where the next ones go.
    uint64_t getSize() const { return size; }

private:
    std::string path;
    int descriptor = -1;
    uint64_t size = 0;
    bool finished = false;
    bool kept = false;
};
} // namespace ostrel::action
