#pragma once

#include "core/PrivateFile.h"
#include "core/StashManifest.h"
#include "document/PrintingStorageInterface.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
} // namespace ostrel::utils::storage

namespace ostrel::printer
{
// Keeps runs in the change store: one directory per window under the
// storage directory (the one of its factory on disk), one working run file "run-<offset>.oxl" per file
// offset in a text layout
//   "0xB0D5\n" <offset> "\n" <count> "\n" <count raw bytes>
// and, under names of their own, the records of a stash (a change record
// "<offset>.oxl" per run, colours "_c.oxl", deletions "_d.oxl", each under
// the prefix of the stash's generation) closed by their list "_m.oxl".
// Working runs and a stash never share a file.
//
// A stash is replaced whole: its records are written under a generation
// that no file of the directory has yet, all synced at once, then the list
// naming them replaces the old list by one rename; only then do the
// records of the stash before go. A record whose bytes did not change is
// not written again: the new list names the file of the stash before,
// complete since that stash. Whenever the writing stops, the list names
// the old stash whole or the new one whole.
// Every call opens what it needs through the factory; on disk it also keeps
// each window's directory open as it was last checked (every write checks
// it again), and reads runs through that descriptor: a directory later
// moved away, or a link put in its place, never changes which runs are
// read, and the edits typed before stay readable (and savable) while
// writing there is refused.
//
// With a FileStorageFactory the store holds the user's text on disk, often
// under the shared /tmp, so it guards its files: the window directory is
// made 0700 and refused when it is a symbolic link, not a directory or not
// owned by the user; files are made 0600 without following symbolic links;
// a run file or the list is replaced by writing "<name>.tmp", flushing and
// syncing it, and one rename over the old name; failed writes are reported.
// Bytes put at the end of a run (typing, a paste going in batch after
// batch) are appended to its file instead, with the count rewritten in
// place, as long as the count keeps its number of digits.
class FilePrintingStorage : public PrintingStorageInterface
{
public:
    explicit FilePrintingStorage(std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory);
    FilePrintingStorage(const FilePrintingStorage&) = delete;
    FilePrintingStorage& operator=(const FilePrintingStorage&) = delete;

    void addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                         uint64_t n) override;
    // Never a cache miss: at a run's end it gives fewer bytes or none.
    std::vector<char> getNewChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset, uint64_t n) override;
    void removeChanges(const Uuid& window, uint64_t offset) override;
    void dumpChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes) override;
    void dumpColors(const Uuid& window, const utils::datatypes::ColoredRanges& coloredRanges,
                    const utils::datatypes::HighlightedStrings& highlightedStrings, uint64_t nextOrder) override;
    void dumpDeletions(const Uuid& window, const utils::datatypes::PositionRanges& deletions) override;
    void dumpManifest(const Uuid& window, const std::vector<std::string>& records,
                      const std::optional<utils::StashManifest::Origin>& origin) override;

private:
    using StoragePtr = std::shared_ptr<utils::storage::AbstractStorage>;

    // The stash's change record of the run at offset.
    std::string getChangesPath(const Uuid& window, uint64_t offset, const std::string& suffix) const;
    // The working run file of the offset.
    std::string getRunPath(const Uuid& window, uint64_t offset, const std::string& suffix) const;
    std::string getDeletionsPath(const Uuid& window, const std::string& fileName) const;
    // An open run file, standing at the run's first byte.
    struct RunFile
    {
        StoragePtr storage;
        uint64_t count = 0; // bytes of the run, checked against the file
        // Where the count line and the run's bytes begin in the file; none
        // for a file without its count line.
        std::optional<std::pair<uint64_t, uint64_t>> countAndBytesAt;
    };
    // Opens the working run file at path. A run file in the text layout is
    // checked and its header lines read; an empty file gets the first two
    // written.
    RunFile getChangesFile(uint64_t offset, std::string&& path, const Uuid& window);
    StoragePtr getStorage(std::string&& path, const Uuid& window);
    // Puts the bytes behind the run's last one and then the new count in
    // place of the old one, which must have as many digits. A failure on
    // the way leaves the run as it was (bytes past its count are none of
    // its bytes).
    void appendToRun(RunFile& run, const std::string& path, const std::vector<char>& bytes, uint64_t n) const;

    bool isOnDisk() const;
    // The directory of the window directories: the factory's, on disk.
    std::string getStorageDirectory() const;
    // Makes the window directory (0700), checks it and holds it open in
    // place of the one held before; on disk only.
    void prepareWindowDirectory(const Uuid& window);
    std::shared_ptr<utils::PrivateFile> heldDirectory(const Uuid& window);
    // Reads up to n bytes from innerOffset of the working run file name in
    // the directory; none when there is no such run. path names it in
    // messages.
    std::vector<char> readRun(const utils::PrivateFile& directory, const std::string& name, const std::string& path,
                              uint64_t innerOffset, uint64_t n) const;
    // Opens path for a rewrite: a fresh file, created exclusively.
    StoragePtr createTemporaryFile(const std::string& path, const Uuid& window);
    // Reports a failed write, then on disk closes the file, reporting a
    // failed close.
    void closeWritten(const StoragePtr& storage, const std::string& path) const;
    // closeWritten, then on disk syncs the file.
    void finishWrite(const StoragePtr& storage, const std::string& path) const;
    // Gives the written temporary file the final name in one step.
    void replaceWithTemporary(const std::string& temporaryPath, const std::string& path);
    // A stash being written for a window: the generation its records are
    // named after, the directory it goes to, held open, the records of the
    // stash in place, and the records written (or kept) so far, each by its
    // name within the generation.
    struct PendingStash
    {
        uint64_t generation = 0;
        std::shared_ptr<utils::PrivateFile> directory;
        std::string path;
        std::map<std::string, utils::StashManifest::Entry> previous;
        std::map<std::string, utils::StashManifest::Entry> written;
    };
    // The window's stash being written, begun when there is none.
    PendingStash& pendingStash(const Uuid& window);
    // Writes a record of the window's stash; on a failure the stash is
    // dropped, with every record it wrote. A record whose bytes the stash
    // in place holds already is kept as it is, under its name.
    void writeStashRecord(const Uuid& window, const std::string& record, const std::string& bytes);
    void dropStash(const std::string& path);
    // Takes the record of the stash in place for the new one when it holds
    // exactly these bytes and its file is still there whole; false
    // otherwise.
    bool keepRecord(PendingStash& stash, const std::string& record, const std::string& bytes);
    // Puts a list of records with text in place of the stash directory's
    // list by one rename; on a failure the list stays as it was and no
    // temporary file is left.
    void replaceList(const PendingStash& stash, const std::string& text);
    // The count line of a run file, checked against the bytes that follow.
    uint64_t readCount(const StoragePtr& storage, const std::string& path) const;

    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory;
    // Reads come from search tasks too.
    std::mutex heldMutex;
    // The window directories held open (until no reader uses one any more).
    std::map<std::string, std::shared_ptr<utils::PrivateFile>> held; // by window
    std::map<std::string, PendingStash> pending;                      // by directory
};
} // namespace ostrel::printer
