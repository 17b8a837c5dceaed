#include "document/FileStorage.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/Globals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string_view>

namespace ostrel::utils::storage
{
using exception::OstrelFileNameGoneException;
using exception::OstrelFileNotExistException;
using exception::OstrelInvalidArgumentException;
using exception::OstrelPermissionsException;
using exception::OstrelRuntimeException;

std::unique_ptr<Filesystem> FileStorage::filesystem = std::make_unique<Filesystem>();

namespace
{
constexpr const char* NO_PERMISSIONS = "You don't have permissions to open :";
constexpr const char* WRITE_FAILED = "Could not write to file :";
constexpr uint64_t MAX_CONTINUATION_BYTES = 3;

std::chrono::nanoseconds now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

// Opens the file for reading only where nothing is written through the
// stream (a document: the file shown is never written through it, and a
// file open for writing cannot be run, keeps its file system from being
// made read-only and tells watchers it was written when it is closed);
// otherwise for reading and writing, else for reading only. False when
// nothing works.
bool openStreamOf(std::fstream& stream, const std::string& path, bool readOnly)
{
    if (!readOnly)
    {
        stream.open(path, std::ios::in | std::ios::out | std::ios::binary);
        if (stream.is_open())
        {
            return true;
        }
        stream.clear();
    }
    stream.open(path, std::ios::in | std::ios::binary);
    return stream.is_open();
}
} // namespace

FileStorage::FileStorage(const std::string& givenPath, bool utf8Check) : path(givenPath), document(utf8Check)
{
    if (!utf8Check)
    {
        createPrivately(givenPath);
    }
    else if (!filesystem->isFileExist(givenPath))
    {
        std::ofstream created(givenPath, std::ios::binary);
        created.close();
        fileCreated = true;
    }
    path = filesystem->getAbsolutePath(givenPath);
    if (filesystem->isFileDirectory(path))
    {
        throw OstrelInvalidArgumentException("Could not read file :", path, "is a directory.");
    }
    if (!filesystem->isRegularFile(path))
    {
        throw OstrelInvalidArgumentException("Could not read :", path, "is not a regular file.");
    }
    openStream();
    if (fileCreated)
    {
        createdDevice = status.st_dev;
        createdInode = status.st_ino;
    }
    takeUpOpened();
}

FileStorage::FileStorage(int readDescriptor, const std::string& reachableAs, const std::string& name)
    : path(name), document(true), descriptor(readDescriptor)
{
    // The stream reads the same file, not whatever the name holds.
    struct stat reached
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !openStreamOf(stream, reachableAs, true) || ::stat(reachableAs.c_str(), &reached) != 0 ||
        reached.st_dev != status.st_dev || reached.st_ino != status.st_ino)
    {
        closeDescriptor();
        throw OstrelPermissionsException(stream, NO_PERMISSIONS, path);
    }
    openedDevice = status.st_dev;
    openedInode = status.st_ino;
    takeUpOpened();
}

void FileStorage::takeUpOpened()
{
    measureSize();
    base = stateOf(status);
    seen = base;
    takenInWritten = base.written;
    openTimestamp = now();
    lastReloadTimestamp = openTimestamp;
    lastAlterationTimestamp = openTimestamp;
    lastTextChangeTimestamp = openTimestamp;
    applyLocale();
    openDescriptorEarly();
    rememberEnds();
}

FileStorage::FileStorage(const FileStorage& original, int originalDescriptor)
    : status(original.status), path(original.path), lastReloadTimestamp(original.lastReloadTimestamp),
      lastAlterationTimestamp(original.lastAlterationTimestamp),
      lastTextChangeTimestamp(original.lastTextChangeTimestamp),
      openTimestamp(original.openTimestamp), document(original.document), openedDevice(original.openedDevice),
      openedInode(original.openedInode), base(original.base),
      seen(original.seen), takenInWritten(original.takenInWritten)
{
    descriptor = ::fcntl(originalDescriptor, F_DUPFD_CLOEXEC, 0);
    struct stat opened
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0)
    {
        closeDescriptor();
        throw OstrelPermissionsException(stream, NO_PERMISSIONS, path);
    }
    // The stream reads the same file through the process's own link to the
    // descriptor, not through the name.
    stream.open("/proc/self/fd/" + std::to_string(descriptor), std::ios::in | std::ios::binary);
    if (!stream.is_open())
    {
        closeDescriptor();
        throw OstrelPermissionsException(stream, NO_PERMISSIONS, path);
    }
    measureSize();
    applyLocale();
}

void FileStorage::openDescriptorEarly() noexcept
{
    if (!document)
    {
        return;
    }
    try
    {
        getOpenDescriptor();
    }
    catch (const std::exception&)
    {
        // Opened again on first use, as for any other file.
    }
}

std::shared_ptr<AbstractStorage> FileStorage::openSameFile()
{
    checkExists();
    if (descriptor < 0 && getOpenDescriptor() < 0)
    {
        return nullptr;
    }
    return std::shared_ptr<FileStorage>(new FileStorage(*this, descriptor));
}

uint64_t FileStorage::readAt(char* out, uint64_t offset, uint64_t n)
{
    checkExists();
    if (descriptor < 0)
    {
        return AbstractStorage::readAt(out, offset, n);
    }
    return readHeld(out, offset, n);
}

uint64_t FileStorage::readHeld(char* out, uint64_t offset, uint64_t n) const
{
    return FileWrites::readAll(descriptor, out, n, offset).bytes;
}

std::string FileStorage::readHeld(uint64_t offset, uint64_t n) const
{
    std::string bytes(n, '\0');
    bytes.resize(readHeld(bytes.data(), offset, n));
    return bytes;
}

void FileStorage::createPrivately(const std::string& givenPath)
{
    const int fd = ::open(givenPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        ::close(fd);
        fileCreated = true;
        return;
    }
    // Something is there already (exclusive creation fails on any link,
    // dangling ones included); only a link is refused here. Other failures
    // (a missing folder) are reported by the resolution that follows.
    struct stat entry
    {
    };
    if (errno == EEXIST && ::lstat(givenPath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
    {
        throw OstrelRuntimeException("Refusing change file :", givenPath, "is a symbolic link");
    }
}

FileStorage::~FileStorage()
{
    closeDescriptor();
    if (stream.is_open())
    {
        stream.clear();
        stream.flush();
    }
}

void FileStorage::openStream()
{
    stream.clear();
    if (!openStreamOf(stream, path, document))
    {
        if (!filesystem->isFileExist(path))
        {
            throw OstrelFileNotExistException(stream, "File :", path, "don't exist");
        }
        throw OstrelPermissionsException(stream, NO_PERMISSIONS, path);
    }
    if (::stat(path.c_str(), &status) != 0)
    {
        throw OstrelPermissionsException(stream, NO_PERMISSIONS, path);
    }
    openedDevice = status.st_dev;
    openedInode = status.st_ino;
}

void FileStorage::closeDescriptor() noexcept
{
    if (descriptor >= 0)
    {
        ::close(descriptor);
        descriptor = -1;
    }
}

int FileStorage::getOpenDescriptor()
{
    struct stat now
    {
    };
    if (descriptor >= 0)
    {
        // A file without a name left is deleted when its name is gone too;
        // when another file took the name (another run's save renamed over
        // it), this one is still the document and reads on.
        if (!readsAfterRemoval && ::fstat(descriptor, &now) == 0 && now.st_nlink == 0 &&
            ::access(path.c_str(), F_OK) != 0)
        {
            throw OstrelFileNameGoneException(stream, "File :", path, "don't exist");
        }
        return descriptor;
    }
    // Only the file the stream reads is opened again: whatever else holds
    // the name now (another file, a FIFO, a device) is left alone, and the
    // stream still reads the old file. The open cannot wait either: a FIFO
    // put there between the look and the open would otherwise wait for a
    // writer, beyond the reach of a ctrl+c (its handler restarts the call).
    const auto sameFile = [this](const struct stat& found) {
        return S_ISREG(found.st_mode) && found.st_dev == openedDevice && found.st_ino == openedInode;
    };
    if (::stat(path.c_str(), &now) != 0)
    {
        // Gone from its name: reported as the cursor operations report it,
        // unless reads of the open file are allowed, which go on through
        // the stream.
        checkExists();
        return -1;
    }
    if (!sameFile(now))
    {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        checkExists();
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &now) != 0 || !sameFile(now) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return -1;
    }
    descriptor = fd;
    return descriptor;
}

void FileStorage::recordConcurrentModification()
{
    concurrentlyModified = true;
}

bool FileStorage::wasConcurrentlyModified() const
{
    return concurrentlyModified;
}

bool FileStorage::standsOn(const struct stat& found) const
{
    return S_ISREG(found.st_mode) && stateOf(found) == base;
}

void FileStorage::measureSize()
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    size = end < 0 ? 0 : static_cast<uint64_t>(end);
    stream.seekg(0, std::ios::beg);
    stream.clear();
}

void FileStorage::applyLocale()
{
    if (configuration->isHexMode())
    {
        return;
    }
    try
    {
        stream.imbue(std::locale(configuration->getLocale().c_str()));
    }
    catch (const std::runtime_error&)
    {
        throw OstrelInvalidArgumentException("Error setting locale...");
    }
}

void FileStorage::checkExists()
{
    // Once the name left the file read, that file is read whatever the name
    // holds.
    if (readsAfterRemoval || nameLeft || (operationDepth > 0 && existsInOperation))
    {
        return;
    }
    if (::access(path.c_str(), F_OK) != 0)
    {
        throw OstrelFileNameGoneException(stream, "File :", path, "don't exist");
    }
    existsInOperation = operationDepth > 0;
}

void FileStorage::forgetPosition()
{
    knownPosition.reset();
    seekPending = false;
}

void FileStorage::settle()
{
    if (!seekPending)
    {
        return;
    }
    seekPending = false;
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(*knownPosition), std::ios::beg);
    if (stream.fail())
    {
        knownPosition.reset();
    }
    stream.clear();
}

void FileStorage::allowReadsAfterRemoval(bool allowed)
{
    readsAfterRemoval = allowed;
}

bool FileStorage::isCreatedFileStillEmpty()
{
    struct stat now
    {
    };
    return fileCreated && ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == createdDevice &&
           now.st_ino == createdInode && now.st_size == 0;
}

void FileStorage::beginOperation()
{
    if (operationDepth++ == 0)
    {
        existsInOperation = false;
    }
}

void FileStorage::endOperation() noexcept
{
    if (operationDepth > 0 && --operationDepth == 0)
    {
        existsInOperation = false;
    }
}

void FileStorage::flushPending()
{
    stream.clear();
    if (stream.rdbuf()->pubsync() != 0)
    {
        stream.clear();
        throw OstrelRuntimeException(WRITE_FAILED, path);
    }
}

void FileStorage::checkWritten()
{
    if (stream.fail())
    {
        stream.clear();
        throw OstrelRuntimeException(WRITE_FAILED, path);
    }
}

void FileStorage::seekTo(uint64_t pos)
{
    // Output still buffered is written by the seek; write it first so that
    // a failure is reported instead of being cleared with the state.
    flushPending();
    seekPending = false;
    stream.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
    if (stream.fail())
    {
        forgetPosition();
    }
    else
    {
        knownPosition = pos;
    }
    stream.clear();
}

void FileStorage::writeBytes(const char* bytes, uint64_t n)
{
    settle();
    forgetPosition();
    stream.clear();
    stream.write(bytes, static_cast<std::streamsize>(n));
    checkWritten();
}

bool FileStorage::endOfStream()
{
    return getCurrentPointerPosition() == getSize();
}

bool FileStorage::isFirstLine()
{
    return getCurrentPointerPosition() == 0;
}

bool FileStorage::isLastLine()
{
    return isLastLineImpl();
}

bool FileStorage::isLastPosition(uint64_t pos)
{
    return pos == getSize();
}

bool FileStorage::isBeginingOfCharacter(uint64_t pos)
{
    return isBeginingOfCharacterImpl(pos);
}

bool FileStorage::isValidOstrelStorage()
{
    return getSize() > METADATA_SIZE - 1;
}

bool FileStorage::wasFileCreated() const
{
    return fileCreated;
}

char FileStorage::peek()
{
    settle();
    const auto byte = stream.peek();
    stream.clear();
    return byte == std::char_traits<char>::eof() ? 0 : static_cast<char>(byte);
}

char FileStorage::peek(uint64_t pos)
{
    const uint64_t saved = getCurrentPointerPosition();
    setCursor(pos);
    const char byte = peek();
    setCursor(saved);
    return byte;
}

char32_t FileStorage::getCharacterAtPos(uint64_t pos)
{
    return getCharacterAtPosImpl(pos);
}

char32_t FileStorage::getCurrentCharacter()
{
    return getCharacterAtPosImpl(getCurrentPointerPosition());
}

char32_t FileStorage::getCurrentCharacterAndMoveCursor()
{
    return getCurrentCharacterAndMoveCursorImpl();
}

uint64_t FileStorage::alignToProperPosition(uint64_t pos)
{
    return alignToProperPositionImpl(pos);
}

uint64_t FileStorage::getCurrentPointerPosition()
{
    checkExists();
    if (stream.fail())
    {
        // A read past the end leaves the stream failed, and a failed stream
        // reports no position.
        stream.clear();
    }
    if (knownPosition)
    {
        return *knownPosition;
    }
    const auto pos = stream.tellg();
    if (pos < 0)
    {
        stream.clear();
        throw OstrelRuntimeException("Could not get position in file :", path);
    }
    knownPosition = static_cast<uint64_t>(pos);
    return static_cast<uint64_t>(pos);
}

uint64_t FileStorage::getPreviousCharacterPosition(uint64_t pos)
{
    return getPreviousCharacterPositionImpl(pos);
}

uint64_t FileStorage::getPreviousCharacterPosition(uint64_t pos, uint64_t n)
{
    return getPreviousCharacterPositionImpl(pos, n);
}

uint64_t FileStorage::getBegining() const
{
    return 0;
}

int32_t FileStorage::getEnd() const
{
    return static_cast<int32_t>(std::ios_base::end);
}

uint64_t FileStorage::getSize()
{
    return size;
}

uint16_t FileStorage::moveCursorBackward()
{
    const uint64_t pos = getCurrentPointerPosition();
    if (pos == 0)
    {
        return 0;
    }
    setCursor(pos - 1);
    return finishMoveBackward(configuration->isHexMode());
}

uint64_t FileStorage::moveCursorToLineBegining(Direction d)
{
    return moveCursorToLineBeginingImpl(d);
}

void FileStorage::appendToBegining(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target)
{
    appendToBeginingImpl(bytes, std::move(target));
}

void FileStorage::clearState()
{
    stream.clear();
}

void FileStorage::copy(std::shared_ptr<AbstractStorage> src)
{
    copyImpl(std::move(src));
}

uint64_t FileStorage::copy(std::shared_ptr<AbstractStorage> src, uint64_t n)
{
    return copyImpl(std::move(src), n);
}

void FileStorage::copy(std::vector<char32_t>& characters)
{
    copyImpl(characters);
}

void FileStorage::overrideMetadata(MetadataPOD&& metadata)
{
    const uint64_t saved = getCurrentPointerPosition();
    setCursor(0);
    writeBytes(reinterpret_cast<const char*>(&metadata), METADATA_SIZE);
    flushPending();
    setCursor(saved);
    size = std::max(size, METADATA_SIZE);
}

FileStorage::DiskState FileStorage::stateOf(const struct stat& found)
{
    // The file-system clock of std::filesystem::last_write_time, which
    // other parts compare with.
    const std::chrono::system_clock::time_point written{std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(found.st_mtim.tv_sec) + std::chrono::nanoseconds(found.st_mtim.tv_nsec))};
    const auto onFileClock = std::chrono::file_clock::from_sys(written);
    return {found.st_dev, found.st_ino, found.st_size,
            std::chrono::duration_cast<std::chrono::nanoseconds>(onFileClock.time_since_epoch())};
}

void FileStorage::noticeChange(const DiskState& found)
{
    if (found != seen)
    {
        seen = found;
        lastReloadTimestamp = now();
        lastAlterationTimestamp = lastReloadTimestamp;
    }
}

bool FileStorage::look(struct stat& found) const
{
    if (nameLeft)
    {
        return descriptor >= 0 && ::fstat(descriptor, &found) == 0;
    }
    return ::stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode);
}

bool FileStorage::lookRenamedAway(struct stat& found) const
{
    return !nameLeft && descriptor >= 0 && ::fstat(descriptor, &found) == 0 && found.st_nlink > 0;
}

bool FileStorage::keepsFileLeftByName() const
{
    return nameLeft;
}

AbstractStorage::UnseenChange FileStorage::findUnseenChange()
{
    struct stat found {};
    if (look(found))
    {
        const DiskState current = stateOf(found);
        return current == seen ? UnseenChange::NONE : classify(current);
    }
    if (!lookRenamedAway(found))
    {
        return UnseenChange::NONE;
    }
    // The name left the file read, which is looked at where it is: lines
    // written to it meanwhile are bytes appended, like any others.
    const DiskState current = stateOf(found);
    return current != seen && classify(current) == UnseenChange::APPENDED ? UnseenChange::APPENDED
                                                                          : UnseenChange::OTHER;
}

AbstractStorage::UnseenChange FileStorage::classify(const DiskState& current)
{
    // The file read, longer than at the last look and at least as long as
    // measured (an append may come between that look and the measuring),
    // its ends as they were.
    const bool grown = descriptor >= 0 && current.device == openedDevice && current.inode == openedInode &&
                       ends.size == size && current.size > seen.size && current.size >= static_cast<off_t>(size);
    if (grown && readHeld(0, ends.head.size()) == ends.head &&
        readHeld(ends.size - ends.tail.size(), ends.tail.size()) == ends.tail && stretchesUnchanged())
    {
        return UnseenChange::APPENDED;
    }
    return UnseenChange::OTHER;
}

void FileStorage::keepStretch(const void* keeper, uint64_t from, uint64_t to)
{
    if (!document || descriptor < 0)
    {
        // Nothing is ever taken for an append without a descriptor.
        return;
    }
    to = std::min(to, size);
    from = std::min(from, to);
    const auto kept = stretches.find(keeper);
    if (kept != stretches.end() && kept->second.from == from && kept->second.length == to - from)
    {
        // Kept as it read the first time: a change since that has not been
        // looked at yet is still seen as one.
        return;
    }
    Stretch stretch{from, to - from, 0};
    if (stretch.length <= STRETCH_CHECKED)
    {
        stretch.digest = digestOf(from, stretch.length);
    }
    stretches[keeper] = stretch;
}

void FileStorage::forgetStretch(const void* keeper)
{
    stretches.erase(keeper);
}

bool FileStorage::stretchesUnchanged() const
{
    return std::all_of(stretches.begin(), stretches.end(), [this](const auto& kept) {
        const Stretch& stretch = kept.second;
        return stretch.length <= STRETCH_CHECKED && stretch.from + stretch.length <= size &&
               digestOf(stretch.from, stretch.length) == stretch.digest;
    });
}

std::size_t FileStorage::digestOf(uint64_t offset, uint64_t n) const
{
    constexpr uint64_t PIECE = 64 * 1024;
    std::string piece(static_cast<std::size_t>(std::min(n, PIECE)), '\0');
    std::size_t digest = n;
    while (n > 0)
    {
        const uint64_t got = readHeld(piece.data(), offset, std::min(n, PIECE));
        if (got == 0)
        {
            // Shorter than it was: no digest of the whole matches it.
            return ~digest;
        }
        digest = digest * 1099511628211ULL ^ std::hash<std::string_view>{}(std::string_view(piece.data(), got));
        offset += got;
        n -= got;
    }
    return digest;
}

void FileStorage::rememberEnds()
{
    ends = {};
    if (!document || descriptor < 0)
    {
        return;
    }
    const uint64_t kept = std::min(size, ENDS_KEPT);
    ends.size = size;
    ends.head = readHeld(0, kept);
    ends.tail = readHeld(size - kept, kept);
}

std::optional<std::pair<uint64_t, uint64_t>> FileStorage::reload(bool unsavedEdits)
{
    const uint64_t oldSize = getSize();
    if (nameLeft && !unsavedEdits)
    {
        // The edits are gone: the document follows the name again.
        nameLeft = false;
    }
    // Only a regular file is taken in. When the name is gone or holds
    // something else (a folder, a device), the file opened before stays,
    // and so does its document: whoever reads or draws next reports it.
    struct stat found {};
    const bool named = look(found);
    if (!named && !(unsavedEdits && lookRenamedAway(found)))
    {
        return std::nullopt;
    }
    DiskState current = stateOf(found);
    const bool openedFile = named && current.device == openedDevice && current.inode == openedInode;
    if (named && current == seen)
    {
        // Nothing new since the last look. Edits undone since then leave the
        // document to follow the file again: the one read already (grown or
        // rewritten in place, and measured) becomes its base as it is;
        // another one that took the name is taken in.
        if (unsavedEdits || current == base)
        {
            return std::nullopt;
        }
        if (openedFile && current.size == static_cast<off_t>(size))
        {
            base = current;
            return std::nullopt;
        }
    }
    else if (unsavedEdits && !openedFile)
    {
        // Another file took the name, or none did while the file read was
        // renamed away: the edits stand on the one still open, which goes on
        // being read. That is said once; from then on the file read is
        // looked at where it is (lines still written to it are taken in),
        // and what the name's file does (a log rotated, written again by
        // name) is no change of the document's.
        const DiskState read = seen;
        noticeChange(named ? current : DiskState{});
        nameLeft = true;
        seen = read;
        // Lines written to the file read until the name went (a logger's
        // last line lands there after the rename) are taken in at once, so
        // that what the window shows is the file read as it is: also those
        // a look saw but could not take in (the open failed).
        if (!look(found) || ((current = stateOf(found)) == seen && current.size == static_cast<off_t>(size)))
        {
            return std::nullopt;
        }
    }
    const bool appended = current != seen && classify(current) == UnseenChange::APPENDED;
    if (!takeIn(found, unsavedEdits))
    {
        return std::nullopt;
    }
    if (!appended)
    {
        lastAlterationTimestamp = lastReloadTimestamp;
        lastTextChangeTimestamp = lastReloadTimestamp;
        // Whatever was kept may read otherwise now; its keepers keep it anew.
        stretches.clear();
    }
    return std::make_pair(oldSize, size);
}

bool FileStorage::takeIn(const struct stat& found, bool unsavedEdits)
{
    if (nameLeft)
    {
        // The file read, no longer under the name, changed where it is: the
        // stream reads it already.
        flushPending();
        forgetPosition();
        status = found;
        measureSize();
        rememberEnds();
        seen = stateOf(found);
        takenInWritten = seen.written;
        lastReloadTimestamp = now();
        return true;
    }
    // Opened first, without waiting (a FIFO put there since the look would
    // wait for a writer), then checked to be the file the look found.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // Not readable now: the window keeps what it has and says so once.
        noticeChange(stateOf(found));
        return false;
    }
    struct stat opened {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != found.st_dev ||
        opened.st_ino != found.st_ino || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        // Something else took the name between the look and the open: the
        // next look sees what is there now.
        ::close(fd);
        return false;
    }
    // The stream goes through the descriptor's own entry, so that it reads
    // the very file checked, whatever the name holds by now.
    std::fstream fresh;
    if (!openStreamOf(fresh, "/proc/self/fd/" + std::to_string(fd), document))
    {
        ::close(fd);
        noticeChange(stateOf(opened));
        return false;
    }
    flushPending();
    forgetPosition();
    stream.close();
    closeDescriptor();
    stream = std::move(fresh);
    descriptor = fd;
    status = opened;
    openedDevice = opened.st_dev;
    openedInode = opened.st_ino;
    nameLeft = false;
    measureSize();
    rememberEnds();
    // Under unsaved edits the base stays the file they were made over: a
    // save over the name asks first, whatever the change was.
    seen = stateOf(opened);
    takenInWritten = seen.written;
    if (!unsavedEdits)
    {
        base = seen;
    }
    // Taken in whole, with no edits over it: nothing left to ask about.
    concurrentlyModified = concurrentlyModified && unsavedEdits;
    lastReloadTimestamp = now();
    applyLocale();
    return true;
}

std::chrono::nanoseconds FileStorage::getLastModificationTimestamp() const
{
    return base.written;
}

std::chrono::nanoseconds FileStorage::getTakenInModificationTimestamp() const
{
    return takenInWritten;
}

std::chrono::nanoseconds FileStorage::getLastReloadTimestamp() const
{
    return lastReloadTimestamp;
}

std::chrono::nanoseconds FileStorage::getLastAlterationTimestamp() const
{
    return lastAlterationTimestamp;
}

std::chrono::nanoseconds FileStorage::getLastTextChangeTimestamp() const
{
    return lastTextChangeTimestamp;
}

std::chrono::nanoseconds FileStorage::getOpenTimestamp() const
{
    return openTimestamp;
}

void FileStorage::setCursor(uint64_t pos)
{
    checkExists();
    if (pos > static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max()))
    {
        // No stream can seek there; fail now as the stream does.
        seekTo(pos);
        return;
    }
    // Output still buffered is written now, so that a failure is reported
    // here; the seek itself waits for the next access to the stream.
    flushPending();
    stream.clear();
    if (knownPosition == pos && (seekPending || operationDepth > 0))
    {
        // Already there within one operation: a seek would only drop the
        // read buffer.
        return;
    }
    knownPosition = pos;
    seekPending = true;
}

void FileStorage::setCursorAtTheEnd()
{
    forgetPosition();
    flushPending();
    stream.seekg(0, std::ios::end);
    stream.clear();
}

void FileStorage::setPermissions(const struct stat* permissions)
{
    if (permissions == nullptr)
    {
        return;
    }
    const std::string name = getName();
    if (::chmod(name.c_str(), permissions->st_mode & 07777) != 0)
    {
        throw OstrelRuntimeException("Could not set permissions for: ", name);
    }
}

void FileStorage::operator<<(char byte)
{
    writeCharacter(byte);
}

void FileStorage::operator<<(char32_t character)
{
    writeCharacter(character);
}

void FileStorage::operator<<(uint64_t value)
{
    writeCharacter(value);
}

void FileStorage::operator<<(std::string text)
{
    const uint64_t saved = getCurrentPointerPosition();
    forgetPosition();
    flushPending();
    stream.seekp(0, std::ios::end);
    writeBytes(text.data(), text.size());
    flushPending();
    seekTo(saved);
}

void FileStorage::changeName(const std::string& newName)
{
    // One rename replaces newName atomically; it is never removed first, so
    // a failure leaves both files as they were.
    const std::string oldName = getName();
    flushPending();
    if (std::rename(oldName.c_str(), newName.c_str()) != 0)
    {
        throw OstrelRuntimeException("Could not change file name from", oldName, "to", newName, ":",
                                     std::strerror(errno));
    }
    // The storage is on the new name from here on. The caller syncs the
    // folder: it knows what a failure of that means.
    path = newName;
    existsInOperation = false;
}

void FileStorage::writeCharacter(char byte)
{
    writeBytes(&byte, 1);
}

void FileStorage::writeCharacter(char32_t character)
{
    const std::vector<char> bytes = helpers::Conversion::char32ToVector(character);
    writeBytes(bytes.data(), packedCharacterLength(character));
}

void FileStorage::writeCharacter(uint64_t value)
{
    checkExists();
    char bytes[sizeof(uint64_t)];
    for (unsigned i = 0; i < sizeof(uint64_t); ++i)
    {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    writeBytes(bytes, sizeof(uint64_t));
}

void FileStorage::writeChunk(const std::vector<char>& bytes, uint64_t n)
{
    writeBytes(bytes.data(), std::min<uint64_t>(n, bytes.size()));
    flushPending();
}

std::string FileStorage::getAbsolutePath()
{
    return filesystem->getAbsolutePath(path);
}

std::string FileStorage::getLine()
{
    std::string line;
    settle();
    forgetPosition();
    stream.clear();
    std::getline(stream, line);
    stream.clear();
    return line;
}

std::string FileStorage::getPrevLine()
{
    return getPrevLineImpl();
}

std::string FileStorage::getName()
{
    return path;
}

std::string FileStorage::getPath() const
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
    {
        return "";
    }
    return resolved;
}

std::iostream& FileStorage::getRawStream()
{
    // The caller may move the stream in ways not seen here.
    settle();
    forgetPosition();
    return stream;
}

template <typename Buffer>
uint64_t FileStorage::readInto(Buffer& buffer, uint64_t base, uint64_t n, bool completeCharacter)
{
    checkExists();
    if (buffer.size() < base + n)
    {
        buffer.resize(base + n);
    }
    if (document && descriptor >= 0 && seekPending && knownPosition && buffer.size() == base + n)
    {
        // The stream would seek (dropping its buffer), read and step back
        // after the completion bytes: one positioned read on the held
        // descriptor of the same file does it all. A document's stream is
        // only read, so it buffers nothing the file lacks; the stream keeps
        // its deferred seek to the cursor.
        const uint64_t start = *knownPosition;
        const bool complete = completeCharacter && !isHexMode;
        const uint64_t q = start + n;
        const uint64_t allowed = complete && q < size ? std::min(size - q, MAX_CONTINUATION_BYTES) : 0;
        buffer.resize(base + n + allowed);
        const uint64_t got = readHeld(buffer.data() + base, start, n + allowed);
        uint64_t kept = base + n;
        while (got >= n && kept < base + got && isContinuationByte(buffer[kept]))
        {
            ++kept;
        }
        buffer.resize(kept);
        knownPosition = start + std::min(got, n);
        return std::min(got, n);
    }
    settle();
    stream.clear();
    if (completeCharacter && !isHexMode && buffer.size() == base + n &&
        buffer.capacity() >= base + n + MAX_CONTINUATION_BYTES)
    {
        // The buffer has room: read the bytes that completion may take in
        // the same read, keep the continuation bytes among them and step
        // back to just after the n bytes. One read instead of two.
        std::optional<uint64_t> known = knownPosition;
        if (!known)
        {
            if (const auto before = stream.tellg(); before >= 0)
            {
                known = static_cast<uint64_t>(before);
            }
        }
        const uint64_t start = known.value_or(0);
        const uint64_t q = start + n;
        const uint64_t allowed = q < size ? std::min(size - q, MAX_CONTINUATION_BYTES) : 0;
        buffer.resize(base + n + allowed);
        stream.read(buffer.data() + base, static_cast<std::streamsize>(n + allowed));
        const uint64_t got = static_cast<uint64_t>(stream.gcount());
        uint64_t kept = base + n;
        while (got >= n && kept < base + got && isContinuationByte(buffer[kept]))
        {
            ++kept;
        }
        buffer.resize(kept);
        stream.clear();
        if (got > n)
        {
            stream.seekg(static_cast<std::streamoff>(q), std::ios::beg);
        }
        if (!known || stream.fail())
        {
            forgetPosition();
        }
        else
        {
            knownPosition = got > n ? q : start + got;
        }
        stream.clear();
        return std::min(got, n);
    }
    stream.read(buffer.data() + base, static_cast<std::streamsize>(n));
    const uint64_t read = static_cast<uint64_t>(stream.gcount());
    const bool reachedEnd = read < n;
    stream.clear();
    if (knownPosition)
    {
        *knownPosition += read;
    }
    if (completeCharacter && !isHexMode && !reachedEnd)
    {
        uint64_t q = size;
        if (knownPosition)
        {
            q = *knownPosition;
        }
        else if (const auto after = stream.tellg(); after >= 0)
        {
            q = static_cast<uint64_t>(after);
        }
        const uint64_t allowed = q < size ? std::min(size - q, MAX_CONTINUATION_BYTES) : 0;
        if (allowed > 0)
        {
            char extra[MAX_CONTINUATION_BYTES];
            stream.read(extra, static_cast<std::streamsize>(allowed));
            const auto got = stream.gcount();
            for (std::streamsize i = 0; i < got && isContinuationByte(extra[i]); ++i)
            {
                buffer.push_back(extra[i]);
            }
            stream.clear();
            stream.seekg(static_cast<std::streamoff>(q), std::ios::beg);
            if (stream.fail())
            {
                forgetPosition();
            }
        }
    }
    stream.clear();
    return read;
}

void FileStorage::readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter)
{
    readInto(buffer, 0, n, completeCharacter);
}

void FileStorage::readChunkAsString(std::string& out, uint64_t n, bool completeCharacter)
{
    readInto(out, 0, n, completeCharacter);
}

void FileStorage::appendChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter)
{
    const uint64_t base = buffer.size();
    const uint64_t read = readInto(buffer, base, n, completeCharacter);
    if (read < n)
    {
        // Cut short by the end of the file: keep only what was read (a
        // short read has no character to complete).
        buffer.resize(base + read);
    }
}

AbstractStorage::MetadataPOD FileStorage::readMetadata()
{
    return readMetadataImpl();
}

const struct stat* FileStorage::getPermissions() const
{
    if (::stat(path.c_str(), &status) != 0)
    {
        return nullptr;
    }
    return &status;
}
} // namespace ostrel::utils::storage
