#pragma once

#include "core/DataTypes.h"
#include "core/Metadata.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::utils::storage
{
// A byte-addressed stream with one cursor, over a file or over memory. Every
// read and write happens at the cursor; positions are byte offsets from 0.
// The operations that take a position of their own put the cursor back.
//
// Characters are packed UTF-8 units (first byte lowest); a byte that does
// not start a well-formed character is a character of one byte, and in hex
// mode every byte is one. The value 0 stands for "no character" at the end.
//
// A storage is used by one thread at a time.
class AbstractStorage
{
public:
    using MetadataPOD = datatypes::Metadata::MetadataPOD;

    virtual bool endOfStream() = 0;
    virtual bool isFirstLine() = 0;
    virtual bool isLastLine() = 0;
    virtual bool isLastPosition(uint64_t pos) = 0;
    virtual bool isBeginingOfCharacter(uint64_t pos) = 0;
    virtual bool isValidOstrelStorage() = 0;
    virtual bool wasFileCreated() const = 0;
    virtual char peek() = 0;
    virtual char peek(uint64_t pos) = 0;
    virtual char32_t getCharacterAtPos(uint64_t pos) = 0;
    virtual char32_t getCurrentCharacter() = 0;
    virtual char32_t getCurrentCharacterAndMoveCursor() = 0;
    virtual uint64_t alignToProperPosition(uint64_t pos) = 0;
    virtual uint64_t getCurrentPointerPosition() = 0;
    virtual uint64_t getPreviousCharacterPosition(uint64_t pos) = 0;
    virtual uint64_t getPreviousCharacterPosition(uint64_t pos, uint64_t n) = 0;
    virtual uint64_t getBegining() const = 0;
    virtual int32_t getEnd() const = 0;
    virtual uint64_t getSize() = 0;
    // Moves back to the start of the previous character and returns its
    // length; at position 0 nothing moves and the result is 0.
    virtual uint16_t moveCursorBackward() = 0;
    virtual uint64_t moveCursorToLineBegining(Direction d) = 0;
    virtual void appendToBegining(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target) = 0;
    virtual void clearState() = 0;
    virtual void copy(std::shared_ptr<AbstractStorage> src) = 0;
    virtual uint64_t copy(std::shared_ptr<AbstractStorage> src, uint64_t n) = 0;
    virtual void copy(std::vector<char32_t>& characters) = 0;
    virtual void overrideMetadata(MetadataPOD&& metadata) = 0;
    // Takes in the file again when it changed on disk and returns (old
    // size, new size); empty when nothing changed, or when the name no
    // longer holds a regular file that can be opened: the storage then keeps
    // what it had. Any change counts: another file under the name, another
    // size or another write time, earlier ones included.
    // The edits of a document are kept by byte offset over the file its
    // storage reads, so under unsaved edits (unsavedEdits) another file
    // under the name (a save of another run renames a new file over it) is
    // never taken in: the storage keeps reading the file it opened, and
    // what becomes of the file under the name after that was found (a
    // rotated log made anew and written by name) is no change of the
    // document's while the edits last (findUnseenChange finds none). A name
    // left empty (or holding no regular file) while the file read still has
    // a name elsewhere (renamed away, as a log rotated before the new one is
    // made) is the same under unsaved edits: the name has left the file
    // read (keepsFileLeftByName). A file
    // changed in place (grown, or rewritten) cannot be kept, the storage
    // reads that very file: its new size is taken in. Either way the
    // modification time stays that of the file the edits were made over,
    // so that a save over the name asks first, and the last reload time
    // moves on once for the change, so that the editor tells about it.
    virtual std::optional<std::pair<uint64_t, uint64_t>> reload(bool unsavedEdits) = 0;
    // What the file under the name is, against what the last reload (or the
    // opening) found there: the same (NONE), the file read with bytes added
    // at its end and those up to the end read unchanged (APPENDED: no text
    // read moved or changed), or anything else (OTHER). A change that no
    // redraw has shown yet. While the name holds no regular file: NONE,
    // unless the file read still has a name elsewhere (renamed away), which
    // is then looked at where it is.
    enum class UnseenChange
    {
        NONE,
        APPENDED,
        OTHER
    };
    virtual UnseenChange findUnseenChange() { return UnseenChange::NONE; }
    bool hasUnseenChange() { return findUnseenChange() != UnseenChange::NONE; }
    // Whether the storage reads the file its edits stand on although the
    // name no longer holds it (see reload): a redraw then goes on over that
    // file, whatever the name holds, nothing included.
    virtual bool keepsFileLeftByName() const { return false; }
    // A stretch of the file, the byte offsets [from, to), that the keeper
    // (a window's frame, the clipboard: any object, known by its address)
    // shows or refers to. A change counts as bytes appended only while every
    // stretch kept still reads as it did when it was kept; keeping again
    // replaces the keeper's stretch. Stretches past the end of the file as
    // measured are cut there. A change taken in that is not an append
    // forgets them all.
    virtual void keepStretch(const void* /*keeper*/, uint64_t /*from*/, uint64_t /*to*/) {}
    virtual void forgetStretch(const void* /*keeper*/) {}
    // The write time of the file on disk that the document stands on, as
    // it was when opened or last taken in.
    virtual std::chrono::nanoseconds getLastModificationTimestamp() const = 0;
    // The write time of the file as the storage last took it in (its size
    // is getSize's): the file the document shows, whose bytes appended
    // since it was opened included.
    virtual std::chrono::nanoseconds getTakenInModificationTimestamp() const { return getLastModificationTimestamp(); }
    // When a reload last found the file changed on disk (the open time
    // until then).
    virtual std::chrono::nanoseconds getLastReloadTimestamp() const = 0;
    // When a reload last found a change other than bytes appended to the
    // file read (UnseenChange::OTHER), taken in or not; the open time until
    // then. Text read before stays where it was as long as it is unchanged.
    virtual std::chrono::nanoseconds getLastAlterationTimestamp() const { return getLastReloadTimestamp(); }
    // When the text read last changed other than by bytes appended to it:
    // when such a change was taken in (the open time until then). A change
    // found but not taken in (another file under the name while unsaved
    // edits keep the one they were made over, a file that cannot be read)
    // leaves the text as it was, and this time too.
    virtual std::chrono::nanoseconds getLastTextChangeTimestamp() const { return getLastAlterationTimestamp(); }
    virtual std::chrono::nanoseconds getOpenTimestamp() const = 0;
    virtual void setCursor(uint64_t pos) = 0;
    virtual void setCursorAtTheEnd() = 0;
    virtual void setPermissions(const struct stat* permissions) = 0;
    virtual void operator<<(char byte) = 0;
    virtual void operator<<(char32_t character) = 0;
    virtual void operator<<(uint64_t value) = 0;
    virtual void operator<<(std::string text) = 0;
    virtual void changeName(const std::string& newName) = 0;
    virtual void writeCharacter(char byte) = 0;
    virtual void writeCharacter(char32_t character) = 0;
    virtual void writeCharacter(uint64_t value) = 0;
    virtual void writeChunk(const std::vector<char>& bytes, uint64_t n) = 0;
    virtual std::string getAbsolutePath() = 0;
    virtual std::string getLine() = 0;
    virtual std::string getPrevLine() = 0;
    virtual std::string getName() = 0;
    virtual std::string getPath() const = 0;
    virtual std::iostream& getRawStream() = 0;
    // Reads n bytes at the cursor into the first n bytes of the buffer (grown
    // to n when it is shorter). With completion (text mode only) the
    // continuation bytes that follow are appended, so the buffer ends on a
    // whole character; the cursor stays just after the n bytes.
    virtual void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) = 0;
    virtual void readChunkAsString(std::string& out, uint64_t n, bool completeCharacter) = 0;
    // Reads n bytes at the cursor and appends them to the buffer, which then
    // ends after the bytes actually read (fewer at the end of the data),
    // completed to a whole character as readChunk does. Lets a caller
    // gather pieces into one buffer without an intermediate copy.
    virtual void appendChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter);
    virtual MetadataPOD readMetadata() = 0;
    virtual const struct stat* getPermissions() const = 0;
    virtual ~AbstractStorage() = default;

    // Brackets one larger operation made of many cursor operations (a merged
    // read). A storage may then skip repeating per-call work that cannot
    // change within it, such as asking the file system again and again
    // whether its file still exists. Use StorageOperation; calls nest.
    virtual void beginOperation() {}
    virtual void endOperation() noexcept {}

    // While allowed, a storage over a file goes on reading the file it holds
    // open after the file's name has gone from the disk (the data stays
    // reachable as long as the file is open) instead of reporting the file
    // as missing. A document whose file was deleted is saved elsewhere this
    // way. Use ReadsAfterRemoval.
    virtual void allowReadsAfterRemoval(bool) {}

    // Whether this storage created its file when it was opened, and that
    // very file (the same one on the same device, not another one put under
    // its name since) is still there and empty on disk now.
    virtual bool isCreatedFileStillEmpty();

    // A descriptor open for reading on the very file the storage reads (not
    // on another one put under its name since), for copies that bypass the
    // storage's stream; -1 where there is none. The storage owns it. Like
    // the cursor operations, it reports a file deleted meanwhile with
    // OstrelFileNotExistException (asking the open file, not the path), so
    // a loop that calls it once per piece notices the deletion.
    virtual int getOpenDescriptor() { return -1; }

    // A save found the file changed on disk while it read it, and left the
    // file as it was: the next save over the name asks first, as after a
    // change that a reload found. Forgotten once the file is taken in anew
    // without edits.
    virtual void recordConcurrentModification() {}
    virtual bool wasConcurrentlyModified() const { return false; }

    // Whether found (the status of what a name holds) is the file the
    // document stands on as the storage read it: the same file, of the size
    // and with the write time it had when opened or last taken in without
    // unsaved edits. Never for a storage without a file.
    virtual bool standsOn(const struct stat& /*found*/) const { return false; }

    // Another storage, with a cursor of its own, on the very file this one
    // reads, whatever holds its name now (another run's save renamed over
    // it); null where there is none (the caller then opens the name).
    // Reports a file whose name is gone as the cursor operations do.
    virtual std::shared_ptr<AbstractStorage> openSameFile() { return nullptr; }

    // Reads up to n bytes at the offset into `out` without moving the
    // cursor or completing a character; returns how many the data held.
    // A storage over a file reads them with one positioned read of its
    // descriptor, which several threads' storages may do at once.
    virtual uint64_t readAt(char* out, uint64_t offset, uint64_t n);

    bool isCurrCharacterNewLine();

protected:
    // The algorithms both storages share, written over the virtual
    // primitives above. Each implementation's override calls them.
    static constexpr uint64_t METADATA_SIZE = 32;
    static constexpr uint64_t MAX_CHARACTER_BYTES = 4;

    // Chunk size of bulk copies; never 0, so every copy loop advances.
    static uint64_t chunkSize();
    static bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

    bool isLastLineImpl();
    bool isBeginingOfCharacterImpl(uint64_t pos);
    char32_t readCharacterAt(uint64_t pos, uint64_t* length);
    char32_t getCharacterAtPosImpl(uint64_t pos);
    char32_t getCurrentCharacterAndMoveCursorImpl();
    uint64_t alignToProperPositionImpl(uint64_t pos);
    uint64_t getPreviousCharacterPositionImpl(uint64_t pos);
    uint64_t getPreviousCharacterPositionImpl(uint64_t pos, uint64_t n);
    // Ends a backward move once the cursor stands one byte back: in text
    // mode it steps back over continuation bytes to the start of the
    // character and answers that character's length; in hex mode a byte is
    // a character, length 1.
    uint16_t finishMoveBackward(bool hexSetting);
    uint64_t moveCursorToLineBeginingImpl(Direction d);
    void appendToBeginingImpl(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target);
    void copyImpl(std::shared_ptr<AbstractStorage> src);
    uint64_t copyImpl(std::shared_ptr<AbstractStorage> src, uint64_t n);
    void copyImpl(std::vector<char32_t>& characters);
    std::string getPrevLineImpl();
    MetadataPOD readMetadataImpl();
    // Number of bytes writeCharacter(char32_t) writes for a packed unit.
    static uint16_t packedCharacterLength(char32_t character);
};

// Scope of one operation on a storage (see beginOperation).
class StorageOperation
{
public:
    explicit StorageOperation(AbstractStorage& target) : storage(target) { storage.beginOperation(); }
    ~StorageOperation() { storage.endOperation(); }
    StorageOperation(const StorageOperation&) = delete;
    StorageOperation& operator=(const StorageOperation&) = delete;

private:
    AbstractStorage& storage;
};

// Scope in which a storage reads its open file after the file was deleted
// (see allowReadsAfterRemoval).
class ReadsAfterRemoval
{
public:
    explicit ReadsAfterRemoval(AbstractStorage& target) : storage(target) { storage.allowReadsAfterRemoval(true); }
    ~ReadsAfterRemoval() { storage.allowReadsAfterRemoval(false); }
    ReadsAfterRemoval(const ReadsAfterRemoval&) = delete;
    ReadsAfterRemoval& operator=(const ReadsAfterRemoval&) = delete;

private:
    AbstractStorage& storage;
};
} // namespace ostrel::utils::storage
