#include "document/FilePrintingStorage.h"
#include "document/StorageRecords.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/PrivateFile.h"
#include "core/Serializer.h"
#include "core/SessionLock.h"
#include "core/StashManifest.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/FileStorageFactory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace ostrel::printer
{
using utils::FileWrites;
using utils::Serializer;
using utils::PrivateFile;
using utils::StashManifest;
using utils::datatypes::CHANGE_STORE_MARKER;
using utils::datatypes::ColoredRanges;
using utils::datatypes::HighlightedStrings;
using utils::datatypes::PositionRanges;
using utils::datatypes::Strings;
using utils::exception::OstrelInvalidArgumentException;
using utils::exception::OstrelRuntimeException;
using utils::helpers::Lambda;
using utils::storage::AbstractStorage;
using utils::storage::FileStorageFactory;

namespace
{
const std::string CORRUPTED = "Storage directory corrupted...";

// Working runs are named apart from the records of a stash, so that typing
// into a window loaded from a stash never rewrites the stash itself.
const std::string RUN_PREFIX = "run-";

// Closes fd, reporting a failure unless another error is on its way.
void closeChecked(int fd, const std::string& path)
{
    if (::close(fd) != 0)
        throw OstrelRuntimeException("Could not close file :", path, errno);
}

// Opens (and with create makes) a change file for writing without
// following a symbolic link, checks that it is a regular file of the user
// and gives it mode 0600; exclusive makes creation fail when it exists.
void secureFile(const std::string& path, bool exclusive)
{
    int flags = O_WRONLY | O_CREAT;
    if (exclusive)
        flags |= O_EXCL;
    // Opened for the checks only; nothing is written through it.
    const PrivateFile file = PrivateFile::openAt(AT_FDCWD, path, flags);
    if (!file.isOpen())
    {
        const int error = errno;
        if (error == ELOOP)
            throw OstrelRuntimeException("Refusing change file :", path, "is a symbolic link");
        throw OstrelRuntimeException("Could not open change file :", path, error);
    }
    struct stat status
    {
    };
    const std::string problem = PrivateFile::problem(file.get(), PrivateFile::Kind::File, status);
    if (!problem.empty())
        throw OstrelRuntimeException("Refusing change file :", path, problem);
}

// The byte count of a run file's header line, or nothing when the line is
// not a number.
std::optional<uint64_t> parseCount(std::string_view line)
{
    uint64_t count = 0;
    if (line.empty())
        return 0; // a file with the two header lines only
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), count);
    if (error != std::errc() || end != line.data() + line.size())
        return std::nullopt;
    return count;
}

// Syncs the file at path (written through a stream, closed since).
void syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw OstrelRuntimeException("Could not open for sync :", path, errno);
    if (::fsync(fd) != 0)
    {
        const int error = errno;
        ::close(fd);
        throw OstrelRuntimeException("Could not sync :", path, error);
    }
    closeChecked(fd, path);
}

// Writes all n bytes to fd; a short or failed write is reported.
void writeAll(int fd, const char* data, uint64_t n, const std::string& path)
{
    FileWrites::writeAll(fd, data, n, "change file : " + path);
}

// Makes the file name in the open directory afresh (a leftover of the same
// name goes first; unlinking never follows a link), as a private file of
// the user, and fills it through write(fd). On any failure the file goes.
template <typename Write>
void createFileAt(int directory, const std::string& name, const std::string& path, Write write)
{
    if (::unlinkat(directory, name.c_str(), 0) != 0 && errno != ENOENT)
        throw OstrelRuntimeException("Could not delete file : ", path);
    PrivateFile file = PrivateFile::openAt(directory, name, O_WRONLY | O_CREAT | O_EXCL);
    if (!file.isOpen())
        throw OstrelRuntimeException("Could not open change file :", path, errno);
    try
    {
        struct stat status
        {
        };
        const std::string problem = PrivateFile::problem(file.get(), PrivateFile::Kind::File, status);
        if (!problem.empty())
            throw OstrelRuntimeException("Refusing change file :", path, problem);
        write(file.get());
        closeChecked(file.release(), path);
    }
    catch (...)
    {
        ::unlinkat(directory, name.c_str(), 0);
        throw;
    }
}

// The names in the open directory.
std::vector<std::string> listDirectory(int directory, const std::string& path)
{
    const int fd = ::dup(directory);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr)
    {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw OstrelRuntimeException("Could not list :", path, error);
    }
    ::rewinddir(listing); // the duplicate shares the position of the held one
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// Reports a stream that refused a write, with the system's reason when the
// failing call left one.
void throwWriteFailure(std::iostream& stream, const std::string& path, int error)
{
    stream.clear();
    if (error != 0)
        throw OstrelRuntimeException("Could not write change file :", path, ":", std::strerror(error));
    throw OstrelRuntimeException("Could not write change file :", path);
}

// Writes at the storage's cursor and reports a failure of the stream.
void writeBytes(const std::shared_ptr<AbstractStorage>& storage, const char* data, uint64_t n, const std::string& path)
{
    std::iostream& stream = storage->getRawStream();
    errno = 0;
    stream.write(data, static_cast<std::streamsize>(n));
    stream.flush();
    if (!stream)
        throwWriteFailure(stream, path, errno);
}

void writeText(const std::shared_ptr<AbstractStorage>& storage, const std::string& text, const std::string& path)
{
    writeBytes(storage, text.data(), text.size(), path);
}
} // namespace

FilePrintingStorage::FilePrintingStorage(std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory)
    : storageFactory(std::move(storageFactory))
{
}

bool FilePrintingStorage::isOnDisk() const
{
    return dynamic_cast<FileStorageFactory*>(storageFactory.get()) != nullptr;
}

std::string FilePrintingStorage::getStorageDirectory() const
{
    if (const auto* onDisk = dynamic_cast<FileStorageFactory*>(storageFactory.get()))
        return onDisk->getStorageDirectory();
    return configuration->getStorageDirectory();
}

std::string FilePrintingStorage::getChangesPath(const Uuid& window, uint64_t offset, const std::string& suffix) const
{
    return getDeletionsPath(window, std::to_string(offset) + Strings::STORAGE_EXTENSION + suffix);
}

std::string FilePrintingStorage::getRunPath(const Uuid& window, uint64_t offset, const std::string& suffix) const
{
    return getDeletionsPath(window, RUN_PREFIX + std::to_string(offset) + Strings::STORAGE_EXTENSION + suffix);
}

std::string FilePrintingStorage::getDeletionsPath(const Uuid& window, const std::string& fileName) const
{
    return getStorageDirectory() + window.getString() + "/" + fileName;
}

void FilePrintingStorage::prepareWindowDirectory(const Uuid& window)
{
    const int fd = utils::openPrivateDirectory(getStorageDirectory(), window.getString());
    auto directory = std::make_shared<PrivateFile>(fd);
    const std::lock_guard lock(heldMutex);
    held[window.getString()] = std::move(directory);
}

std::shared_ptr<PrivateFile> FilePrintingStorage::heldDirectory(const Uuid& window)
{
    const std::lock_guard lock(heldMutex);
    const auto found = held.find(window.getString());
    return found == held.end() ? nullptr : found->second;
}

FilePrintingStorage::StoragePtr FilePrintingStorage::getStorage(std::string&& path, const Uuid& window)
{
    return storageFactory->getStorage(path, window);
}

FilePrintingStorage::RunFile FilePrintingStorage::getChangesFile(uint64_t offset, std::string&& path,
                                                                 const Uuid& window)
{
    if (isOnDisk())
    {
        prepareWindowDirectory(window);
        secureFile(path, false);
    }
    StoragePtr storage = getStorage(std::string(path), window);
    if (storage->getSize() == 0)
    {
        try
        {
            writeText(storage, CHANGE_STORE_MARKER + std::to_string(offset) + "\n", path);
        }
        catch (...)
        {
            // A run file with half a header would be refused as corrupted by
            // every later insertion there; it held nothing and goes again.
            storage.reset();
            if (isOnDisk())
                ::unlink(path.c_str());
            throw;
        }
        return {storage, 0, std::nullopt};
    }
    if (Lambda::isValidOstrelStorage(storage))
    {
        storage->getLine(); // marker
        storage->getLine(); // file offset; the count line follows
        const uint64_t countAt = storage->getCurrentPointerPosition();
        const uint64_t count = readCount(storage, path);
        RunFile run{storage, count, std::nullopt};
        const uint64_t bytesAt = storage->getCurrentPointerPosition();
        // The count as written here: its digits and the line feed.
        if (bytesAt - countAt == std::to_string(count).size() + 1)
        {
            run.countAndBytesAt.emplace(countAt, bytesAt);
        }
        return run;
    }
    throw OstrelRuntimeException(CORRUPTED, path);
}

uint64_t FilePrintingStorage::readCount(const StoragePtr& storage, const std::string& path) const
{
    const std::optional<uint64_t> count = parseCount(storage->getLine());
    if (!count)
        throw OstrelRuntimeException(CORRUPTED, "bad byte count in", path);
    const uint64_t size = storage->getSize();
    const uint64_t cursor = storage->getCurrentPointerPosition();
    if (cursor > size || *count > size - cursor)
        throw OstrelRuntimeException(CORRUPTED, "byte count", *count, "exceeds the bytes of", path);
    return *count;
}

std::vector<char> FilePrintingStorage::readRun(const PrivateFile& directory, const std::string& name,
                                               const std::string& path, uint64_t innerOffset, uint64_t n) const
{
    // A planted pipe is refused below instead of holding the read.
    const PrivateFile file = PrivateFile::openAt(directory.get(), name, O_RDONLY);
    const int fd = file.get();
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT)
            return {};
        if (error == ELOOP)
            throw OstrelRuntimeException("Refusing change file :", path, "is a symbolic link");
        throw OstrelRuntimeException("Could not open change file :", path, error);
    }
    struct stat status
    {
    };
    const std::string problem = PrivateFile::problem(fd, PrivateFile::Kind::File, status);
    if (!problem.empty())
        throw OstrelRuntimeException("Refusing change file :", path, problem);

    // The header: the marker, the run's file offset and the byte count, a
    // line each. An empty file is a run whose header was never written.
    char header[64];
    ssize_t got = 0;
    do
        got = ::pread(fd, header, sizeof header, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw OstrelRuntimeException("Could not read change file :", path, errno);
    if (got == 0)
        return {};
    const std::string_view text(header, static_cast<size_t>(got));
    const size_t offsetEnd = text.starts_with(CHANGE_STORE_MARKER) ? text.find('\n', CHANGE_STORE_MARKER.size())
                                                                   : std::string_view::npos;
    if (offsetEnd == std::string_view::npos)
        throw OstrelRuntimeException(CORRUPTED, path);
    size_t countEnd = text.find('\n', offsetEnd + 1);
    if (countEnd == std::string_view::npos)
    {
        if (static_cast<size_t>(got) == sizeof header)
            throw OstrelRuntimeException(CORRUPTED, "bad byte count in", path);
        countEnd = text.size(); // the count line ends the file
    }
    const std::optional<uint64_t> count = parseCount(text.substr(offsetEnd + 1, countEnd - offsetEnd - 1));
    if (!count)
        throw OstrelRuntimeException(CORRUPTED, "bad byte count in", path);
    const uint64_t start = std::min<uint64_t>(countEnd + 1, text.size());
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (start > size || *count > size - start)
        throw OstrelRuntimeException(CORRUPTED, "byte count", *count, "exceeds the bytes of", path);
    if (innerOffset >= *count)
        return {};

    std::vector<char> result(std::min(n, *count - innerOffset));
    uint64_t done = 0;
    while (done < result.size())
    {
        const ssize_t read = ::pread(fd, result.data() + done, result.size() - done,
                                     static_cast<off_t>(start + innerOffset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw OstrelRuntimeException("Could not read change file :", path, errno);
        if (read == 0)
            throw OstrelRuntimeException(CORRUPTED, path, "ends before its byte count");
        done += static_cast<uint64_t>(read);
    }
    return result;
}

FilePrintingStorage::StoragePtr FilePrintingStorage::createTemporaryFile(const std::string& path, const Uuid& window)
{
    if (isOnDisk())
    {
        // A leftover of an interrupted rewrite is not trusted: it goes, and
        // the file is made afresh (unlink does not follow a link).
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw OstrelRuntimeException("Could not delete file : ", path);
        secureFile(path, true);
    }
    else
    {
        storageFactory->removeStorage(path);
    }
    return getStorage(std::string(path), window);
}

void FilePrintingStorage::closeWritten(const StoragePtr& storage, const std::string& path) const
{
    std::iostream& stream = storage->getRawStream();
    errno = 0;
    stream.flush();
    if (!stream)
        throwWriteFailure(stream, path, errno);
    if (!isOnDisk())
        return;
    if (auto* file = dynamic_cast<std::fstream*>(&stream))
    {
        file->close();
        if (file->fail())
            throw OstrelRuntimeException("Could not close file :", path);
    }
}

void FilePrintingStorage::finishWrite(const StoragePtr& storage, const std::string& path) const
{
    closeWritten(storage, path);
    if (isOnDisk())
        syncFile(path);
}

void FilePrintingStorage::replaceWithTemporary(const std::string& temporaryPath, const std::string& path)
{
    if (!isOnDisk())
    {
        storageFactory->removeStorage(path);
        storageFactory->removeSuffixFromStorageName(std::string(temporaryPath), Strings::TEMP_FILE_SUFFIX);
        return;
    }
    // One rename replaces the old file; it is never removed first. The exact
    // target is named here: cutting the name at ".tmp" would go wrong in a
    // storage directory whose own path holds that text.
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
        throw OstrelRuntimeException("Could not change file name from ", temporaryPath, " to ", path);
    FileWrites::syncFolder(FileWrites::folderOf(path));
}

void FilePrintingStorage::addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                                          uint64_t n)
{
    if (n > bytes.size())
        throw OstrelInvalidArgumentException("Cannot insert", n, "bytes from a buffer of", bytes.size());
    const uint64_t k = pos.second;
    const std::string path = getRunPath(window, pos.first, "");
    const std::string temporaryPath = getRunPath(window, pos.first, Strings::TEMP_FILE_SUFFIX);

    RunFile runFile = getChangesFile(pos.first, std::string(path), window);
    const uint64_t count = runFile.count;
    if (k > count)
        throw OstrelInvalidArgumentException("Cannot insert at", pos.first, ":", k, "past the run's end", count);
    if (k == count && runFile.countAndBytesAt && std::to_string(count).size() == std::to_string(count + n).size())
    {
        appendToRun(runFile, path, bytes, n);
        return;
    }
    StoragePtr run = std::move(runFile.storage);

    try
    {
        StoragePtr temporary = createTemporaryFile(temporaryPath, window);
        writeText(temporary,
                  CHANGE_STORE_MARKER + std::to_string(pos.first) + "\n" + std::to_string(count + n) + "\n",
                  temporaryPath);

        // The old bytes before k, the new bytes, then the old bytes from k
        // on, in pieces that never cross k.
        std::vector<char> buffer(std::max<uint64_t>(1, configuration->getMemoryBytesRelaxed()));
        uint64_t copied = 0;
        bool inserted = false;
        for (;;)
        {
            if (!inserted && copied == k)
            {
                writeBytes(temporary, bytes.data(), n, temporaryPath);
                inserted = true;
            }
            const uint64_t limit = copied < k ? k : count;
            const uint64_t piece = std::min<uint64_t>(buffer.size(), limit - copied);
            if (piece == 0)
                break;
            run->readChunk(buffer, piece, false);
            writeBytes(temporary, buffer.data(), piece, temporaryPath);
            copied += piece;
        }
        finishWrite(temporary, temporaryPath);
        run.reset();
        replaceWithTemporary(temporaryPath, path);
    }
    catch (...)
    {
        // A rename that failed leaves the temporary file too.
        if (isOnDisk())
            ::unlink(temporaryPath.c_str());
        throw;
    }
}

void FilePrintingStorage::appendToRun(RunFile& run, const std::string& path, const std::vector<char>& bytes,
                                      uint64_t n) const
{
    const auto [countAt, bytesAt] = *run.countAndBytesAt;
    std::iostream& stream = run.storage->getRawStream();
    stream.clear();
    stream.seekp(static_cast<std::streamoff>(bytesAt + run.count));
    writeBytes(run.storage, bytes.data(), n, path);
    stream.seekp(static_cast<std::streamoff>(countAt));
    writeText(run.storage, std::to_string(run.count + n), path);
    // Not synced: a working run is the running session's own copy of its
    // typing, which no later run reads back (a stash, synced whole, is what
    // outlives the run), and a sync per batch would double the time a paste
    // takes.
    closeWritten(run.storage, path);
}

std::vector<char> FilePrintingStorage::getNewChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset,
                                                     uint64_t n)
{
    std::string path = getRunPath(window, offset, "");
    if (isOnDisk())
    {
        // Reads come from search tasks too: on disk they never create files,
        // and they go through the window's directory held open, whatever
        // its name holds now.
        std::shared_ptr<PrivateFile> directory = heldDirectory(window);
        if (!directory)
        {
            if (!PrivateFile::exists(path))
                return {};
            prepareWindowDirectory(window);
            directory = heldDirectory(window);
        }
        const std::string name = path.substr(path.find_last_of('/') + 1);
        return readRun(*directory, name, path, innerOffset, n);
    }
    const RunFile runFile = getChangesFile(offset, std::move(path), window);
    const StoragePtr& run = runFile.storage;
    const uint64_t count = runFile.count;
    if (innerOffset >= count)
        return {};
    const uint64_t take = std::min(n, count - innerOffset);
    run->setCursor(run->getCurrentPointerPosition() + innerOffset);
    std::vector<char> result(take);
    run->readChunk(result, take, false);
    return result;
}

void FilePrintingStorage::removeChanges(const Uuid& window, uint64_t offset)
{
    const std::string path = getRunPath(window, offset, "");
    if (isOnDisk() && !PrivateFile::exists(path))
        return;
    getChangesFile(offset, std::string(path), window); // refuses a corrupted file
    storageFactory->removeStorage(path);
}

FilePrintingStorage::PendingStash& FilePrintingStorage::pendingStash(const Uuid& window)
{
    // By the directory: a stash begun in one storage directory never goes
    // on in another.
    const std::string path = getStorageDirectory() + window.getString();
    if (auto found = pending.find(path); found != pending.end())
        return found->second;
    prepareWindowDirectory(window);
    PendingStash stash;
    stash.directory = heldDirectory(window);
    stash.path = path;
    const int directory = stash.directory->get();

    // The generation after every one that has a record in the directory, so
    // that no record named by the list, nor a leftover of a stash cut short,
    // is ever written over.
    for (const std::string& name : listDirectory(directory, stash.path))
    {
        if (auto parsed = StashManifest::parseRecordName(name))
            stash.generation = std::max(stash.generation, parsed->generation);
    }
    ++stash.generation;

    // A directory without a list gets the empty one first: the stash there
    // until the switch is then the empty one it was, and records without a
    // list remain what they were, a stash damaged.
    struct stat status
    {
    };
    if (::fstatat(directory, Strings::MANIFEST_FILE_NAME.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
            throw OstrelRuntimeException("Could not examine :", stash.path + "/" + Strings::MANIFEST_FILE_NAME, errno);
        replaceList(stash, StashManifest::format({}));
        FileWrites::syncFolder(directory, stash.path);
    }
    else
    {
        // The records of the stash in place, by their name within their
        // generation: one whose bytes come again is kept, not written anew.
        // A list that cannot be read offers none.
        StashManifest::List list;
        try
        {
            if (StashManifest::read(stash.path, list))
            {
                for (const auto& entry : list.entries)
                    stash.previous.emplace(StashManifest::parseRecordName(entry.name)->record, entry);
            }
        }
        catch (const std::exception&)
        {
            stash.previous.clear();
        }
    }
    return pending.emplace(path, std::move(stash)).first->second;
}

bool FilePrintingStorage::keepRecord(PendingStash& stash, const std::string& record, const std::string& bytes)
{
    const auto previous = stash.previous.find(record);
    if (previous == stash.previous.end())
        return false;
    const StashManifest::Entry& entry = previous->second;
    if (entry.size != bytes.size() || entry.crc != StashManifest::crc32(bytes.data(), bytes.size()))
        return false;
    // Still the whole file the list names, as far as its status tells
    // (the loading checks its bytes).
    struct stat status
    {
    };
    if (::fstatat(stash.directory->get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || static_cast<uint64_t>(status.st_size) != entry.size)
        return false;
    stash.written[record] = entry;
    return true;
}

void FilePrintingStorage::writeStashRecord(const Uuid& window, const std::string& record, const std::string& bytes)
{
    PendingStash& stash = pendingStash(window);
    if (keepRecord(stash, record, bytes))
        return;
    const std::string name = StashManifest::recordName(stash.generation, record);
    const std::string path = stash.path + "/" + name;
    try
    {
        // Not synced here: the switch syncs every record at once.
        createFileAt(stash.directory->get(), name, path,
                     [&](int fd) { writeAll(fd, bytes.data(), bytes.size(), path); });
    }
    catch (...)
    {
        // The stash has failed: what it wrote goes with it.
        dropStash(std::string(stash.path));
        throw;
    }
    stash.written[record] = {name, bytes.size(), StashManifest::crc32(bytes.data(), bytes.size())};
}

void FilePrintingStorage::dropStash(const std::string& path)
{
    const auto found = pending.find(path);
    if (found == pending.end())
        return;
    // Only the files of its own generation: a record kept from the stash
    // before still belongs to that one.
    for (const auto& [record, entry] : found->second.written)
    {
        if (StashManifest::parseRecordName(entry.name)->generation == found->second.generation)
            ::unlinkat(found->second.directory->get(), entry.name.c_str(), 0);
    }
    pending.erase(found);
}

void FilePrintingStorage::replaceList(const PendingStash& stash, const std::string& text)
{
    const std::string& list = Strings::MANIFEST_FILE_NAME;
    const std::string temporary = list + Strings::TEMP_FILE_SUFFIX;
    const std::string path = stash.path + "/" + list;
    const int directory = stash.directory->get();
    try
    {
        createFileAt(directory, temporary, path + Strings::TEMP_FILE_SUFFIX, [&](int fd) {
            writeAll(fd, text.data(), text.size(), path + Strings::TEMP_FILE_SUFFIX);
            if (::fsync(fd) != 0)
                throw OstrelRuntimeException("Could not sync :", path + Strings::TEMP_FILE_SUFFIX, errno);
        });
        if (::renameat(directory, temporary.c_str(), directory, list.c_str()) != 0)
            throw OstrelRuntimeException("Could not change file name from ", path + Strings::TEMP_FILE_SUFFIX, " to ",
                                         path);
    }
    catch (...)
    {
        ::unlinkat(directory, temporary.c_str(), 0);
        throw;
    }
}

void FilePrintingStorage::dumpChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes)
{
    const std::string path = getChangesPath(window, pos.first, "");
    if (!isOnDisk())
    {
        utils::storage::StorageRecords::serialize(pos.first, bytes, getStorage(std::string(path), window));
        return;
    }
    std::stringstream record;
    Serializer::serialize(pos.first, bytes, record, path);
    writeStashRecord(window, std::to_string(pos.first) + Strings::STORAGE_EXTENSION, std::move(record).str());
}

void FilePrintingStorage::dumpColors(const Uuid& window, const ColoredRanges& coloredRanges,
                                     const HighlightedStrings& highlightedStrings, uint64_t nextOrder)
{
    const std::string path = getDeletionsPath(window, Strings::COLORS_FILE_NAME);
    if (!isOnDisk())
    {
        utils::storage::StorageRecords::serialize(coloredRanges, highlightedStrings, nextOrder,
                                                  getStorage(std::string(path), window));
        return;
    }
    std::stringstream record;
    Serializer::serialize(coloredRanges, highlightedStrings, nextOrder, record, path);
    writeStashRecord(window, Strings::COLORS_FILE_NAME, std::move(record).str());
}

void FilePrintingStorage::dumpDeletions(const Uuid& window, const PositionRanges& deletions)
{
    const std::string path = getDeletionsPath(window, Strings::DELETIONS_FILE_NAME);
    if (!isOnDisk())
    {
        utils::storage::StorageRecords::serialize(deletions, getStorage(std::string(path), window));
        return;
    }
    std::stringstream record;
    Serializer::serialize(deletions, record, path);
    writeStashRecord(window, Strings::DELETIONS_FILE_NAME, std::move(record).str());
}

void FilePrintingStorage::dumpManifest(const Uuid& window, const std::vector<std::string>& records,
                                       const std::optional<StashManifest::Origin>& origin)
{
    // Stashes are loaded from the change store on disk only.
    if (!isOnDisk())
        return;
    PendingStash& stash = pendingStash(window);
    const std::shared_ptr<PrivateFile> held = stash.directory;
    const int directory = held->get();
    const std::string path = stash.path;

    std::vector<StashManifest::Entry> entries;
    entries.reserve(records.size());
    std::set<std::string> listed;
    try
    {
        for (const std::string& record : records)
        {
            const auto found = stash.written.find(record);
            if (found == stash.written.end())
                throw OstrelRuntimeException("Record", record, "was not written by this stash of", path);
            entries.push_back(found->second);
            listed.insert(found->second.name);
        }
        // Every record reaches the disk before the list that names them:
        // one sync of the file system, not one per record.
        if (::syncfs(directory) != 0)
            throw OstrelRuntimeException("Could not sync :", path, errno);
        replaceList(stash, StashManifest::format(entries, origin));
    }
    catch (...)
    {
        dropStash(path);
        throw;
    }
    // The list names this generation now: whatever happens below, the next
    // stash starts one of its own, and nothing takes this one away.
    pending.erase(path);
    try
    {
        FileWrites::syncFolder(directory, path);
    }
    catch (const OstrelRuntimeException& error)
    {
        // The old records stay too: should the rename of the list not
        // outlast a crash, the list before it still finds its records.
        throw utils::exception::OstrelStashUnconfirmedException(utils::errorText(error));
    }

    // The switch is made: the records of earlier stashes, and leftovers of
    // stashes cut short, are no part of any stash any more.
    for (const std::string& name : listDirectory(directory, path))
    {
        if (StashManifest::isRecordName(name) && !listed.contains(name))
            ::unlinkat(directory, name.c_str(), 0);
    }
}
} // namespace ostrel::printer
