// ostrel-bench: measurements and checks over the real document classes,
// without a terminal. Every result is printed as a "name: value" line.
//
//   ostrel-bench read [--mode=text|hex] [--storage=DIR] [--session=ID [--force]] FILE OUT
//       opens FILE as start-up does, reads the whole merged document of one
//       window through the orchestrator in chunks of the relaxed memory size,
//       writes it to OUT and prints read_seconds. With --session the window
//       is ID, whose stashed changes are loaded first.
//
//   ostrel-bench apply [--mode=text|hex] [--cache=on|off] [--storage=DIR] [--session=ID] [--stash]
//                      FILE EDITS OUT
//       applies the edits of EDITS (one a line: "i OFFSET HEX" inserts the
//       bytes before byte OFFSET of the current document, "d OFFSET COUNT"
//       removes COUNT bytes from OFFSET) to one window, in order, then writes
//       the merged document to OUT; with --stash the window's changes are
//       then stashed into the change store. With --session the window is ID,
//       whose stashed changes are loaded first. Prints apply_seconds,
//       write_seconds, stash_seconds (with --stash) and window. A bad line
//       ends with status 2 and no OUT.

#include "core/Configuration.h"
#include "core/FileWrites.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/ProgramOptionsParser.h"
#include "core/SessionLock.h"
#include "core/Utf8Util.h"
#include "core/Uuid.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/FilePrintingStorage.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ostrel;

using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;

int usage()
{
    std::cerr << "Usage: ostrel-bench read [--mode=text|hex] [--storage=DIR] [--session=ID [--force]] FILE OUT\n"
                 "       ostrel-bench apply [--mode=text|hex] [--cache=on|off] [--storage=DIR] [--session=ID] "
                 "[--stash] FILE EDITS OUT\n";
    return 2;
}

// A line of the edits that cannot be applied: status 2, OUT not written.
struct BadEdit : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The document services as start-up and the key loop put them together.
struct Document
{
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    Uuid window;

    Document(const std::string& path, bool cacheOn, std::optional<Uuid> session)
        : window(session ? *session : Uuid(Uuid::WINDOW_ID_BYTES))
    {
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        storage = factory->getStorageWithUtf8Check(path);
        std::shared_ptr<printer::PrintingStorageInterface> primary;
        std::shared_ptr<printer::PrintingStorageInterface> secondary;
        if (cacheOn)
        {
            primary = std::make_shared<printer::MemoryPrintingStorage>();
            secondary = std::make_shared<printer::FilePrintingStorage>(factory);
        }
        else
        {
            primary = std::make_shared<printer::FilePrintingStorage>(factory);
        }
        orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            factory, primary, secondary, std::make_shared<printer::ChangesStack>(),
            std::make_shared<utils::Filesystem>(), storage);
    }
};

// The options shared by both commands; the rest are the file names.
struct Options
{
    std::string mode;
    std::optional<bool> cacheOn;
    std::optional<std::string> storage;
    std::optional<std::string> session;
    bool force = false;
    bool stash = false;
    std::vector<std::string> files;
};

std::optional<Options> parseOptions(const std::vector<std::string>& args, bool apply)
{
    Options options;
    for (const auto& arg : args)
    {
        if (arg.rfind("--mode=", 0) == 0)
        {
            options.mode = arg.substr(7);
            if (options.mode != "text" && options.mode != "hex")
            {
                return std::nullopt;
            }
        }
        else if (arg.rfind("--storage=", 0) == 0 && arg.size() > 10)
        {
            options.storage = arg.substr(10);
        }
        else if (apply && (arg == "--cache=on" || arg == "--cache=off"))
        {
            options.cacheOn = arg == "--cache=on";
        }
        else if (apply && arg == "--stash")
        {
            options.stash = true;
        }
        else if (arg.rfind("--session=", 0) == 0)
        {
            options.session = arg.substr(10);
        }
        else if (!apply && arg == "--force")
        {
            options.force = true;
        }
        else if (arg.rfind("--", 0) == 0)
        {
            return std::nullopt;
        }
        else
        {
            options.files.push_back(arg);
        }
    }
    if (options.files.size() != (apply ? 3u : 2u) || (options.force && !options.session))
    {
        return std::nullopt;
    }
    return options;
}

// Lays the options over the settings as the editor's command line does
// (storage directory, session id, --force), and takes the mode.
void configure(const Options& options)
{
    std::vector<std::string> arguments{"ostrel-bench", options.files[0]};
    if (options.storage)
    {
        arguments.push_back("--storage=" + *options.storage);
    }
    if (options.session)
    {
        arguments.push_back("--sessionId=" + *options.session);
    }
    if (options.force)
    {
        arguments.push_back("--force");
    }
    std::vector<char*> argv;
    for (auto& argument : arguments)
    {
        argv.push_back(argument.data());
    }
    utils::ProgramOptionsParser::clear();
    if (argv.size() > 2 && utils::ProgramOptionsParser::parseArguments(static_cast<int>(argv.size()), argv.data()) != 0)
    {
        throw std::runtime_error("bad options");
    }
    configuration->overrideConfiguration();
    std::string name = options.files[0];
    if (options.mode == "hex")
    {
        configuration->forceHexMode(name);
    }
    else if (options.mode == "text")
    {
        configuration->forceTextMode(name);
    }
    isHexMode = configuration->isHexMode();
}

// Writes the merged document to OUT in chunks; returns the bytes written.
// Reading the next chunk through the orchestrator and writing the last one
// to OUT overlap: this thread reads, a writer thread writes, and the two
// hand chunks over through a queue of at most two, so memory stays bounded.
// Written buffers go back to the reader, which fills them again: the same
// few buffers serve the whole document, with no fresh memory to fault in.
uint64_t writeDocument(Document& document, const std::string& path)
{
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
    {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    const uint64_t chunk = configuration->getMemoryBytesRelaxed();
    auto& o = *document.orchestrator;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> ready; // chunks read, not yet written
    std::vector<std::vector<char>> spare; // written, free to fill again
    bool readingDone = false;
    std::exception_ptr writeError;
    uint64_t total = 0;

    std::thread writer([&] {
        for (;;)
        {
            std::vector<char> bytes;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !ready.empty() || readingDone; });
                if (ready.empty())
                {
                    return;
                }
                bytes = std::move(ready.front());
                ready.pop_front();
            }
            changed.notify_all();
            try
            {
                utils::FileWrites::writeAll(out, bytes.data(), bytes.size(), "the output");
            }
            catch (...)
            {
                std::lock_guard lock(mutex);
                writeError = std::current_exception();
                ready.clear();
                changed.notify_all();
                return;
            }
            total += bytes.size();
            std::lock_guard lock(mutex);
            spare.push_back(std::move(bytes));
        }
    });

    std::exception_ptr readError;
    try
    {
        auto position = o.getFirstValidPosition(document.window);
        for (;;)
        {
            std::vector<char> bytes;
            {
                std::lock_guard lock(mutex);
                if (!spare.empty())
                {
                    bytes = std::move(spare.back());
                    spare.pop_back();
                }
            }
            position = o.getContinousCharacters(position, chunk, document.storage, document.window, false, {}, bytes);
            if (bytes.empty())
            {
                break;
            }
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready.size() < 2 || writeError; });
            if (writeError)
            {
                break;
            }
            ready.push_back(std::move(bytes));
            lock.unlock();
            changed.notify_all();
        }
    }
    catch (...)
    {
        readError = std::current_exception();
    }
    {
        std::lock_guard lock(mutex);
        readingDone = true;
    }
    changed.notify_all();
    writer.join();
    const int closed = ::close(out);
    if (readError)
    {
        std::rethrow_exception(readError);
    }
    if (writeError)
    {
        std::rethrow_exception(writeError);
    }
    if (closed != 0)
    {
        throw std::runtime_error(std::string("close failed: ") + std::strerror(errno));
    }
    return total;
}

// The session of --session (configured), held as the editor holds it, one
// run per session, while lock lives; nothing without the option.
std::optional<Uuid> takeSession(const Options& options, std::unique_ptr<utils::SessionLock>& lock)
{
    if (!options.session)
    {
        return std::nullopt;
    }
    auto session = utils::ProgramOptionsParser::getExistingWindowUUID();
    if (session)
    {
        lock = utils::SessionLock::acquire(configuration->getStorageDirectory(), session->getString());
    }
    return session;
}

int readCommand(const std::vector<std::string>& args)
{
    auto options = parseOptions(args, false);
    if (!options)
    {
        return usage();
    }
    configure(*options);
    std::unique_ptr<utils::SessionLock> lock;
    const std::optional<Uuid> session = takeSession(*options, lock);
    Document document(options->files[0], configuration->isCacheOn(), session);
    auto started = std::chrono::steady_clock::now();
    uint64_t total = writeDocument(document, options->files[1]);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    if (session)
    {
        // The working runs that the load made (the cache off) go; the stash
        // stays as it is.
        document.orchestrator->removeChangesRelatedToWindow(document.window);
    }
    std::cout << "read_seconds: " << seconds.count() << "\n";
    std::cout << "read_bytes: " << total << "\n";
    return 0;
}

// Byte offsets of the current document turned into positions, with the
// orchestrator's own position arithmetic: the number of undeleted bytes
// before a position grows with the position, so a binary search over the
// file offsets, then over the inner indexes of one offset, finds the
// position of any byte offset in a few dozen look-ups. The edits so far
// bound the search: a byte offset k lies at a file offset between k minus
// all bytes inserted and k plus all bytes removed.
class OffsetLocator
{
public:
    OffsetLocator(Document& document, const std::string& path)
        : d(document), o(*document.orchestrator), file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          insertedBytes(o.getTotalBytesOfNewChanges(d.window)), removedBytes(o.getTotalBytesOfDeletions(d.window))
    {
        if (file < 0)
        {
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
        }
    }
    ~OffsetLocator() { ::close(file); }
    OffsetLocator(const OffsetLocator&) = delete;
    OffsetLocator& operator=(const OffsetLocator&) = delete;

    // Bytes inserted and removed by the edits applied so far (those loaded
    // from a stash first).
    void inserted(uint64_t n) { insertedBytes += n; }
    void removed(uint64_t n) { removedBytes += n; }

    // Undeleted bytes before the position.
    uint64_t bytesBefore(VirtualPosition p) const
    {
        if (o.isCharAtPosDeleted(p, d.window))
        {
            p = o.getDeletionStart(d.window, p);
        }
        return o.convertVirtualPositionToByteOffset(p, d.window);
    }

    uint64_t length() const
    {
        uint64_t size = d.storage->getSize();
        return bytesBefore({size, o.getNumberOfChangesBytesAtPos(size, d.window)});
    }

    // The position of byte k (k = length: the end of the document).
    VirtualPosition locate(uint64_t k) const
    {
        const uint64_t size = d.storage->getSize();
        uint64_t low = k > insertedBytes ? std::min(k - insertedBytes, size) : 0;
        uint64_t high = removedBytes < size && k < size - removedBytes ? k + removedBytes : size;
        // Between changes the count grows by one per file offset, so the
        // offset each answer points to is usually right or close: the first
        // probes follow those hints (low + missing bytes, probe - excess
        // bytes, or the next offset when the count is met already), later
        // ones halve the interval, which bounds the steps either way.
        uint64_t atLow = bytesBefore({low, 0});
        std::optional<uint64_t> hint = atLow < k ? low + (k - atLow) : low + 1;
        bool nextTried = atLow == k;
        for (int step = 0; low < high; ++step)
        {
            uint64_t probe = low + (high - low + 1) / 2;
            if (hint && *hint > low && *hint <= high && step < MAX_HINTED_PROBES)
            {
                probe = *hint;
            }
            hint.reset();
            const uint64_t at = bytesBefore({probe, 0});
            if (at <= k)
            {
                low = probe;
                if (at < k)
                {
                    hint = low + (k - at);
                }
                else if (!nextTried)
                {
                    hint = low + 1;
                    nextTried = true;
                }
            }
            else
            {
                high = probe - 1;
                if (at - k < probe - low)
                {
                    hint = probe - (at - k);
                }
            }
        }
        uint64_t inner = 0;
        uint64_t innerHigh = o.getNumberOfChangesBytesAtPos(low, d.window);
        while (inner < innerHigh)
        {
            uint64_t middle = inner + (innerHigh - inner + 1) / 2;
            if (bytesBefore({low, middle}) <= k)
            {
                inner = middle;
            }
            else
            {
                innerHigh = middle - 1;
            }
        }
        VirtualPosition p{low, inner};
        if (o.isCharAtPosDeleted(p, d.window))
        {
            p = o.getDeletionEnd(d.window, p);
        }
        if (bytesBefore(p) != k)
        {
            throw std::logic_error("no position for byte offset " + std::to_string(k));
        }
        return p;
    }

    // Whether byte k lies inside a multi-byte character (text mode).
    bool isInsideCharacter(VirtualPosition p) const
    {
        // Only a continuation byte can be inside a character: the bytes
        // before it are read only then. A byte of the file itself (the last
        // index at its offset, after the bytes inserted there) is read
        // straight from the file with one call.
        char byte = 0;
        if (p.first < d.storage->getSize() && p.second == o.getNumberOfChangesBytesAtPos(p.first, d.window) &&
            ::pread(file, &byte, 1, static_cast<off_t>(p.first)) == 1)
        {
            if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            {
                return false;
            }
        }
        else
        {
            auto ahead = o.getContinousCharacters(p, 1, d.storage, d.window, false, {}).first;
            if (ahead.empty() || (static_cast<unsigned char>(ahead[0]) & 0xC0) != 0x80)
            {
                return false;
            }
        }
        auto back = o.getContinousCharactersBackward(p, 3, d.storage, d.window).first;
        if (back.empty())
        {
            return false;
        }
        std::vector<unsigned char> bytes(back.begin(), back.end());
        auto more = o.getContinousCharacters(p, 3, d.storage, d.window, false, {}).first;
        bytes.insert(bytes.end(), more.begin(), more.end());
        for (std::size_t j = back.size(); j-- > 0;)
        {
            unsigned char byte = bytes[j];
            if ((byte & 0xC0) == 0x80)
            {
                continue;
            }
            uint16_t lead = utils::Utf8Util::getLeadLength(byte);
            return lead > 1 && j + lead > back.size() && j + lead <= bytes.size() &&
                   utils::Utf8Util::isWellFormed(bytes.data() + j, lead);
        }
        return false;
    }

private:
    static constexpr int MAX_HINTED_PROBES = 8;

    Document& d;
    printer::PrintingOrchestrator& o;
    int file;
    uint64_t insertedBytes;
    uint64_t removedBytes;
};

bool parseNumber(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool parseHex(const std::string& text, std::vector<char>& bytes)
{
    if (text.empty() || text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

void applyLine(Document& document, OffsetLocator& locator, const std::string& line, uint64_t& length)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size())
    {
        std::size_t space = line.find(' ', start);
        if (space == std::string::npos)
        {
            space = line.size();
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    uint64_t offset = 0;
    if (fields.size() != 3 || (fields[0] != "i" && fields[0] != "d") || !parseNumber(fields[1], offset))
    {
        throw BadEdit("expected 'i OFFSET HEX' or 'd OFFSET COUNT'");
    }
    auto checkBoundary = [&](VirtualPosition p, uint64_t at) {
        if (!isHexMode && at < length && locator.isInsideCharacter(p))
        {
            throw BadEdit("offset " + std::to_string(at) + " lies inside a multi-byte character");
        }
    };
    auto& o = *document.orchestrator;
    if (fields[0] == "i")
    {
        std::vector<char> bytes;
        if (!parseHex(fields[2], bytes))
        {
            throw BadEdit("bad hexadecimal bytes '" + fields[2] + "'");
        }
        if (offset > length)
        {
            throw BadEdit("offset " + std::to_string(offset) + " is past the end (" + std::to_string(length) + ")");
        }
        auto at = locator.locate(offset);
        checkBoundary(at, offset);
        o.addChanges(document.window, document.storage, at, bytes, bytes.size(), false, std::nullopt, std::nullopt);
        length += bytes.size();
        locator.inserted(bytes.size());
        return;
    }
    uint64_t count = 0;
    if (!parseNumber(fields[2], count))
    {
        throw BadEdit("bad count '" + fields[2] + "'");
    }
    if (offset > length || count > length - offset)
    {
        throw BadEdit("range " + std::to_string(offset) + "+" + std::to_string(count) + " is past the end (" +
                      std::to_string(length) + ")");
    }
    if (count == 0)
    {
        return;
    }
    auto from = locator.locate(offset);
    auto to = locator.locate(offset + count);
    checkBoundary(from, offset);
    checkBoundary(to, offset + count);
    o.removeCharacters(document.window, document.storage, from, to, true, std::nullopt, std::nullopt);
    length -= count;
    locator.removed(count);
}

int applyCommand(const std::vector<std::string>& args)
{
    auto options = parseOptions(args, true);
    if (!options)
    {
        return usage();
    }
    configure(*options);
    const std::string& editsPath = options->files[1];
    std::ifstream edits(editsPath, std::ios::binary);
    if (!edits)
    {
        std::cerr << "ostrel-bench: cannot read " << editsPath << "\n";
        return 2;
    }
    std::unique_ptr<utils::SessionLock> lock;
    const std::optional<Uuid> session = takeSession(*options, lock);
    Document document(options->files[0], options->cacheOn.value_or(true), session);
    OffsetLocator locator(document, options->files[0]);

    auto started = std::chrono::steady_clock::now();
    uint64_t length = locator.length();
    std::string line;
    uint64_t number = 0;
    while (std::getline(edits, line))
    {
        ++number;
        try
        {
            applyLine(document, locator, line, length);
        }
        catch (const BadEdit& e)
        {
            std::cerr << "ostrel-bench: " << editsPath << ":" << number << ": " << e.what() << ": '" << line
                      << "'\n";
            return 2;
        }
    }
    if (edits.bad())
    {
        std::cerr << "ostrel-bench: cannot read " << editsPath << "\n";
        return 2;
    }
    std::chrono::duration<double> applySeconds = std::chrono::steady_clock::now() - started;

    started = std::chrono::steady_clock::now();
    writeDocument(document, options->files[2]);
    std::chrono::duration<double> writeSeconds = std::chrono::steady_clock::now() - started;

    std::optional<std::chrono::duration<double>> stashSeconds;
    if (options->stash)
    {
        started = std::chrono::steady_clock::now();
        document.orchestrator->dumpCache(document.window);
        stashSeconds = std::chrono::steady_clock::now() - started;
    }
    else
    {
        // Nothing of this window is kept: run files of the change store (the
        // cache off) go, and the window's directory when it is left empty.
        document.orchestrator->removeChangesRelatedToWindow(document.window);
        std::error_code ignored;
        std::filesystem::remove(configuration->getStorageDirectory() + document.window.getString(), ignored);
    }
    std::cout << "apply_seconds: " << applySeconds.count() << "\n";
    std::cout << "write_seconds: " << writeSeconds.count() << "\n";
    if (stashSeconds)
    {
        std::cout << "stash_seconds: " << stashSeconds->count() << "\n";
    }
    std::cout << "window: " << document.window.getString() << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        return usage();
    }
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    try
    {
        configuration = std::make_unique<const config::Configuration>("ostrelConfig.json", nullptr);
        isHexMode = configuration->isHexMode();
        if (command == "read")
        {
            return readCommand(args);
        }
        if (command == "apply")
        {
            return applyCommand(args);
        }
        return usage();
    }
    catch (const std::exception& e)
    {
        std::cerr << "ostrel-bench: " << e.what() << "\n";
        return 1;
    }
}
