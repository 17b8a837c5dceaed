#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace ostrel::utils
{
// The two steps every file the editor writes goes through: its bytes
// written in full, and the folder that names it synced once a new name is
// made (a created or renamed file), so that the name outlasts a crash.
//
// Each has one rule for its failures: what cannot be done is reported with
// OstrelRuntimeException carrying the system's reason; nothing fails in
// silence.
class FileWrites
{
public:
    // Writes all n bytes to fd, going on after a partial write and after an
    // interruption. A failed write throws "Could not write WHAT : reason";
    // a write that takes no byte counts as a full disk.
    static void writeAll(int fd, const char* data, uint64_t n, const std::string& what);

    // What a read until done gave: the bytes read, and the errno of the
    // read that failed (0 when the reads stopped at the end of the file).
    struct ReadOutcome
    {
        uint64_t bytes = 0;
        int error = 0;
    };
    // Reads n bytes from offset on into data, going on after a partial read
    // and after an interruption, until all are read, the end of the file
    // comes or a read fails. read(data, count, offset) reads as pread does.
    template <typename Read> [[nodiscard]] static ReadOutcome readAll(Read read, char* data, uint64_t n, uint64_t offset)
    {
        ReadOutcome outcome;
        while (outcome.bytes < n)
        {
            const ssize_t got = read(data + outcome.bytes, static_cast<size_t>(n - outcome.bytes),
                                     static_cast<off_t>(offset + outcome.bytes));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                outcome.error = got < 0 ? errno : 0;
                break;
            }
            outcome.bytes += static_cast<uint64_t>(got);
        }
        return outcome;
    }
    // The same from the open file fd.
    [[nodiscard]] static ReadOutcome readAll(int fd, char* data, uint64_t n, uint64_t offset);

    // Syncs the folder (an fsync of the folder itself), so that the names
    // made in it last. Throws "Could not sync FOLDER : reason" when the
    // folder cannot be opened or synced, except in the two cases where a
    // folder cannot be synced at all: one the process may not read (a
    // folder of mode 0333 can be written to, not opened), and one whose
    // file system syncs no folders (EINVAL). The second form syncs a folder
    // the caller holds open; folder names it in the message.
    static void syncFolder(const std::string& folder);
    static void syncFolder(int fd, const std::string& folder);
    // The same, where a failure is no error of the caller's but a fact to
    // tell (a name made that could not be confirmed on disk): returns the
    // system's reason, empty when the folder was synced (or cannot be).
    [[nodiscard]] static std::string trySyncFolder(const std::string& folder);

    // The folder that holds path: the part before its last '/' ("/" for a
    // name in the root, "." for a name without a folder).
    static std::string folderOf(const std::string& path);

    // The name prefix + base + suffix for a file in folder, base shortened
    // at its end (never inside a UTF-8 character) where the whole would
    // pass the folder's limit on the length of a name.
    static std::string fittedName(const std::string& folder, const std::string& prefix, std::string base,
                                  const std::string& suffix);
    // The hidden name "." + path's base name + suffix beside path, fitted
    // as fittedName fits it and never path's own name.
    static std::string hiddenBeside(const std::string& path, const std::string& suffix);
};
} // namespace ostrel::utils
