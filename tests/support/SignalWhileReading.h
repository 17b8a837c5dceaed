#pragma once

// Something that happens while an operation reads the document: a ctrl+c
// (or a bus error) arriving, the file deleted or cut short on disk. File
// storages made by InterruptibleStorageFactory run the action of the live
// WhileReading scope before each of their reads.
//
// A signal raised outside a long operation is blocked or ignored and comes
// to nothing (as a ctrl+c at an idle moment must); inside one it reaches
// the operation's flag.

#include "document/FileStorage.h"
#include "document/FileStorageFactory.h"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test
{
// The action run before every read; empty for none. Set on the test's own
// thread only.
inline std::function<void()> actionWhileReading;

class WhileReading
{
public:
    explicit WhileReading(std::function<void()> action) { actionWhileReading = std::move(action); }
    ~WhileReading() { actionWhileReading = nullptr; }
    WhileReading(const WhileReading&) = delete;
    WhileReading& operator=(const WhileReading&) = delete;
};

// The signal arrives during every read. Meanwhile, outside long operations,
// it is ignored, as the editor ignores ctrl+c at idle moments.
class SignalWhileReading : public WhileReading
{
public:
    explicit SignalWhileReading(int signal = SIGINT)
        : WhileReading([signal]() { std::raise(signal); }), signal(signal)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signal, &ignore, &before);
    }
    ~SignalWhileReading() { sigaction(signal, &before, nullptr); }
    SignalWhileReading(const SignalWhileReading&) = delete;
    SignalWhileReading& operator=(const SignalWhileReading&) = delete;

private:
    int signal;
    struct sigaction before
    {
    };
};

class InterruptibleFileStorage : public utils::storage::FileStorage
{
public:
    explicit InterruptibleFileStorage(const std::string& path) : FileStorage(path, true) {}

    void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override
    {
        beforeRead();
        FileStorage::readChunk(buffer, n, completeCharacter);
    }
    void readChunkAsString(std::string& out, uint64_t n, bool completeCharacter) override
    {
        beforeRead();
        FileStorage::readChunkAsString(out, n, completeCharacter);
    }
    void appendChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override
    {
        beforeRead();
        FileStorage::appendChunk(buffer, n, completeCharacter);
    }
    // Copies inside the system read no chunk: they ask for the descriptor
    // before each piece.
    int getOpenDescriptor() override
    {
        beforeRead();
        return FileStorage::getOpenDescriptor();
    }

private:
    static void beforeRead()
    {
        if (actionWhileReading)
        {
            actionWhileReading();
        }
    }
};

class InterruptibleStorageFactory : public utils::storage::FileStorageFactory
{
public:
    std::shared_ptr<utils::storage::AbstractStorage> getStorage(const std::string& name,
                                                                const utils::datatypes::Uuid& window) override
    {
        // The base makes and checks the window's directory. A file it had to
        // create is handed out as made, with its mark of being created.
        const bool existed = isFileExist(name);
        auto made = FileStorageFactory::getStorage(name, window);
        if (!existed)
        {
            return made;
        }
        return std::make_shared<InterruptibleFileStorage>(name);
    }
    std::shared_ptr<utils::storage::AbstractStorage> getStorageWithUtf8Check(const std::string& name) override
    {
        return std::make_shared<InterruptibleFileStorage>(name);
    }
};
} // namespace ostrel::test
