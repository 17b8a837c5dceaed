#pragma once

#include "core/Filesystem.h"
#include "document/AbstractStorage.h"

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::utils::storage
{
// A storage over one file on disk, kept open in one binary file stream for
// the storage's whole life: for reading only for a document (the user's
// file is never written through its storage), else for reading and writing
// (read-only when the file cannot be written).
// Cursor operations first check that the file still exists and report a file
// deleted meanwhile with OstrelFileNotExistException. The size is measured
// when the file is opened or reloaded; writes do not change it.
//
// Every write that the stream refuses, and every flush that fails, is
// reported with OstrelRuntimeException; nothing is lost in silence.
class FileStorage : public AbstractStorage
{
public:
    // Opens the file, creating it empty when it does not exist. Throws
    // OstrelInvalidArgumentException for a directory or a file that is not
    // regular, OstrelPermissionsException when it cannot be opened at all,
    // OstrelRuntimeException when the path cannot be resolved.
    // A document (utf8Check) is the user's file, opened through links. Any
    // other file (the change store's) holds the user's text and must stay
    // where it is named: a missing one is made with mode 0600 without
    // following a link, and a symbolic link in its place is refused with
    // OstrelRuntimeException.
    FileStorage(const std::string& path, bool utf8Check);
    // A document's storage over the file open as readDescriptor (read-only),
    // which it takes over, read through reachableAs (a path that reaches the
    // same file: the process's own link to the descriptor), and known by
    // name: for a file that its name may no longer open (one without a name
    // yet, or of a mode that keeps its user from reading it once the storage
    // is made). The name may hold another file until the caller puts this
    // one there. Throws OstrelPermissionsException, and closes the
    // descriptor, when the file cannot be read that way.
    FileStorage(int readDescriptor, const std::string& reachableAs, const std::string& name);

    bool endOfStream() override;
    bool isFirstLine() override;
    bool isLastLine() override;
    bool isLastPosition(uint64_t pos) override;
    bool isBeginingOfCharacter(uint64_t pos) override;
    bool isValidOstrelStorage() override;
    bool wasFileCreated() const override;
    char peek() override;
    char peek(uint64_t pos) override;
    char32_t getCharacterAtPos(uint64_t pos) override;
    char32_t getCurrentCharacter() override;
    char32_t getCurrentCharacterAndMoveCursor() override;
    uint64_t alignToProperPosition(uint64_t pos) override;
    uint64_t getCurrentPointerPosition() override;
    uint64_t getPreviousCharacterPosition(uint64_t pos) override;
    uint64_t getPreviousCharacterPosition(uint64_t pos, uint64_t n) override;
    uint64_t getBegining() const override;
    int32_t getEnd() const override;
    uint64_t getSize() override;
    uint16_t moveCursorBackward() override;
    uint64_t moveCursorToLineBegining(Direction d) override;
    void appendToBegining(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target) override;
    void clearState() override;
    void copy(std::shared_ptr<AbstractStorage> src) override;
    uint64_t copy(std::shared_ptr<AbstractStorage> src, uint64_t n) override;
    void copy(std::vector<char32_t>& characters) override;
    void overrideMetadata(MetadataPOD&& metadata) override;
    std::optional<std::pair<uint64_t, uint64_t>> reload(bool unsavedEdits) override;
    UnseenChange findUnseenChange() override;
    bool keepsFileLeftByName() const override;
    void keepStretch(const void* keeper, uint64_t from, uint64_t to) override;
    void forgetStretch(const void* keeper) override;
    std::chrono::nanoseconds getLastModificationTimestamp() const override;
    std::chrono::nanoseconds getTakenInModificationTimestamp() const override;
    std::chrono::nanoseconds getLastReloadTimestamp() const override;
    std::chrono::nanoseconds getLastAlterationTimestamp() const override;
    std::chrono::nanoseconds getLastTextChangeTimestamp() const override;
    std::chrono::nanoseconds getOpenTimestamp() const override;
    void setCursor(uint64_t pos) override;
    void setCursorAtTheEnd() override;
    void setPermissions(const struct stat* permissions) override;
    void operator<<(char byte) override;
    void operator<<(char32_t character) override;
    void operator<<(uint64_t value) override;
    void operator<<(std::string text) override;
    void changeName(const std::string& newName) override;
    void writeCharacter(char byte) override;
    void writeCharacter(char32_t character) override;
    void writeCharacter(uint64_t value) override;
    void writeChunk(const std::vector<char>& bytes, uint64_t n) override;
    std::string getAbsolutePath() override;
    std::string getLine() override;
    std::string getPrevLine() override;
    std::string getName() override;
    std::string getPath() const override;
    std::iostream& getRawStream() override;
    void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override;
    void readChunkAsString(std::string& out, uint64_t n, bool completeCharacter) override;
    void appendChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override;
    MetadataPOD readMetadata() override;
    const struct stat* getPermissions() const override;
    // Within an operation the existence of the file is checked once, by the
    // first cursor operation that checks it, and the stream position is
    // remembered, so that moving the cursor to where it already stands
    // neither seeks (which would drop the read buffer) nor asks the system.
    void beginOperation() override;
    void endOperation() noexcept override;
    void allowReadsAfterRemoval(bool allowed) override;
    bool isCreatedFileStillEmpty() override;
    // Opened by name on first use (a document's right when its file is
    // opened or taken in, while the name still holds it), and kept while
    // it is the stream's file.
    int getOpenDescriptor() override;
    void recordConcurrentModification() override;
    bool wasConcurrentlyModified() const override;
    bool standsOn(const struct stat& found) const override;
    std::shared_ptr<AbstractStorage> openSameFile() override;
    uint64_t readAt(char* out, uint64_t offset, uint64_t n) override;
    // Flushes what is still buffered; a failure here can no longer be
    // reported, so every write path flushes and checks before this.
    ~FileStorage() override;

    // Existence checks and absolute paths of all file storages.
    static std::unique_ptr<Filesystem> filesystem;

private:
    mutable struct stat status {};
    std::fstream stream;
    std::string path;
    std::chrono::nanoseconds lastReloadTimestamp{0};
    std::chrono::nanoseconds lastAlterationTimestamp{0};
    std::chrono::nanoseconds lastTextChangeTimestamp{0};
    std::chrono::nanoseconds openTimestamp{0};
    uint64_t size = 0;
    bool fileCreated = false;
    // A document: the user's file (see openDescriptorEarly).
    bool document = false;
    // The device and number of the file this storage created, as taken
    // right after creating it.
    dev_t createdDevice = 0;
    ino_t createdInode = 0;
    // The device and number of the file the stream was opened on, and the
    // descriptor of getOpenDescriptor (-1 until asked for).
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    int descriptor = -1;
    // What one look at the name found: which file, how long, and its last
    // write time on the file-system clock. Any difference is a change.
    struct DiskState
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::chrono::nanoseconds written{0};
        bool operator==(const DiskState&) const = default;
    };
    // The file the document stands on: the one opened, or last taken in
    // without unsaved edits. Its write time is the last modification time.
    DiskState base;
    // What the last look of reload found under the name (a change is dealt
    // with once).
    DiskState seen;
    // The write time of the file as last taken in (see takeIn).
    std::chrono::nanoseconds takenInWritten{0};
    // A document's first and last bytes as measured (see rememberEnds): a
    // file that grew in place with these bytes unchanged only had bytes
    // appended, as far as a look can tell.
    struct Ends
    {
        uint64_t size = 0;
        std::string head;
        std::string tail;
    };
    Ends ends;
    // How many bytes at each end rememberEnds keeps.
    static constexpr uint64_t ENDS_KEPT = 4096;
    // The stretches of keepStretch, each with a digest of its bytes as
    // they read when kept. One longer than STRETCH_CHECKED is not read
    // again at every look: while it is kept, no change counts as an append.
    struct Stretch
    {
        uint64_t from = 0;
        uint64_t length = 0;
        std::size_t digest = 0;
    };
    std::map<const void*, Stretch> stretches;
    static constexpr uint64_t STRETCH_CHECKED = 4 * 1024 * 1024;
    // Under unsaved edits another file took the name, or none did while the
    // file read lives on under another, and the storage keeps reading the
    // one they stand on: from then on the looks and reads are at that file,
    // through its descriptor, and what happens to the file under the name
    // is no change of this one's (see reload).
    bool nameLeft = false;
    // Reads go on from the open file after its name is gone.
    bool readsAfterRemoval = false;
    // See recordConcurrentModification.
    bool concurrentlyModified = false;
    // Depth of nested operations; while above 0, existsInOperation tells
    // that the file was found once in it.
    unsigned operationDepth = 0;
    bool existsInOperation = false;
    // The cursor as the storage's own reads and seeks left it (unset when
    // not known, then the stream is asked). With seekPending the stream has
    // not been moved there yet: setCursor defers the seek, so that putting
    // the cursor back after a read costs nothing until the stream is used.
    std::optional<uint64_t> knownPosition;
    bool seekPending = false;

    // The storage of openSameFile: reads the file of `original` through a
    // copy of its descriptor.
    FileStorage(const FileStorage& original, int originalDescriptor);
    // A document's descriptor, opened while the name holds its file.
    void openDescriptorEarly() noexcept;
    // Once the stream is open on the file of status: its size, its state as
    // the file the storage stands on, the times, and a document's ends.
    void takeUpOpened();
    // Creates a missing change-store file for the user alone; refuses a
    // symbolic link in its place.
    void createPrivately(const std::string& givenPath);
    // Opens the stream (for reading only for a document; else for reading
    // and writing, or reading only), and takes the file's status. A
    // vanished file is reported as such rather than as missing permissions.
    void openStream();
    void closeDescriptor() noexcept;
    static DiskState stateOf(const struct stat& found);
    // A look at the regular file under the name, or at the file read once
    // the name was left; false when there is none.
    bool look(struct stat& found) const;
    // With no regular file under the name: a look at the file read when it
    // still has a name elsewhere (renamed away); false when it has none.
    bool lookRenamedAway(struct stat& found) const;
    // What a change found under the name is (not NONE).
    UnseenChange classify(const DiskState& current);
    // Records a change found under the name that is not taken in, once.
    void noticeChange(const DiskState& found);
    // Takes in the regular file found under the name (its status in found):
    // opened first without waiting, and taken only when the descriptor is
    // that very file. False when it is not, or cannot be opened. Once the
    // name was left, the file read is measured again where it is.
    bool takeIn(const struct stat& found, bool unsavedEdits);
    void measureSize();
    // Keeps a document's first and last bytes at the size measured, read
    // through the descriptor held (nothing without one).
    void rememberEnds();
    // Whether the stretches kept read as they did when kept.
    bool stretchesUnchanged() const;
    std::size_t digestOf(uint64_t offset, uint64_t n) const;
    // Reads up to n bytes at the offset through the descriptor held; the
    // number of bytes it gave.
    uint64_t readHeld(char* out, uint64_t offset, uint64_t n) const;
    std::string readHeld(uint64_t offset, uint64_t n) const;
    void applyLocale();
    void checkExists();
    // Forgets the cursor (after any move of the stream not tracked here).
    void forgetPosition();
    // Makes a deferred seek: the stream is moved to the cursor before it is
    // next read, written or handed out.
    void settle();
    // Writes out what the stream still buffers; throws when that fails.
    void flushPending();
    // Throws OstrelRuntimeException when the stream refused the last write.
    void checkWritten();
    void seekTo(uint64_t pos);
    void writeBytes(const char* bytes, uint64_t n);
    // Reads n bytes at the cursor into the buffer from index base on (grown
    // to base + n when shorter); returns the bytes the file gave, at most n.
    template <typename Buffer>
    uint64_t readInto(Buffer& buffer, uint64_t base, uint64_t n, bool completeCharacter);
};
} // namespace ostrel::utils::storage
