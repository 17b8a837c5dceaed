// ostrel-bench: measurements and checks over the real document classes,
// without a terminal. Every result is printed as a "name: value" line.
//
//   ostrel-bench read [--mode=text|hex] FILE OUT
//       opens FILE as start-up does, reads the whole merged document of one
//       window through the orchestrator in chunks of the relaxed memory size,
//       writes it to OUT and prints read_seconds.

#include "core/Configuration.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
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
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace ostrel;

int usage()
{
    std::cerr << "Usage: ostrel-bench read [--mode=text|hex] FILE OUT\n";
    return 2;
}

// Writes all bytes or throws; a short or failed write is never success.
void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The document services as start-up and the key loop put them together.
struct Document
{
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    utils::datatypes::Uuid window{utils::datatypes::Uuid::WINDOW_ID_BYTES};

    explicit Document(const std::string& path)
    {
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        storage = factory->getStorageWithUtf8Check(path);
        std::shared_ptr<printer::PrintingStorageInterface> primary;
        std::shared_ptr<printer::PrintingStorageInterface> secondary;
        if (configuration->isCacheOn())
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

int readCommand(const std::vector<std::string>& args)
{
    std::string mode;
    std::vector<std::string> files;
    for (const auto& arg : args)
    {
        if (arg.rfind("--mode=", 0) == 0)
        {
            mode = arg.substr(7);
            if (mode != "text" && mode != "hex")
            {
                return usage();
            }
        }
        else
        {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
    {
        return usage();
    }
    std::string name = files[0];
    if (mode == "hex")
    {
        configuration->forceHexMode(name);
    }
    else if (mode == "text")
    {
        configuration->forceTextMode(name);
    }
    isHexMode = configuration->isHexMode();

    Document document(files[0]);
    int out = ::open(files[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
    {
        throw std::runtime_error("cannot open " + files[1] + ": " + std::strerror(errno));
    }
    const uint64_t chunk = configuration->getMemoryBytesRelaxed();
    auto started = std::chrono::steady_clock::now();
    auto& o = *document.orchestrator;
    auto position = o.getFirstValidPosition(document.window);
    uint64_t total = 0;
    for (;;)
    {
        auto [bytes, next] = o.getContinousCharacters(position, chunk, document.storage, document.window, false, {});
        if (bytes.empty())
        {
            break;
        }
        writeAll(out, bytes.data(), bytes.size());
        total += bytes.size();
        position = next;
    }
    if (::close(out) != 0)
    {
        throw std::runtime_error(std::string("close failed: ") + std::strerror(errno));
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    std::cout << "read_seconds: " << seconds.count() << "\n";
    std::cout << "read_bytes: " << total << "\n";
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
        return usage();
    }
    catch (const std::exception& e)
    {
        std::cerr << "ostrel-bench: " << e.what() << "\n";
        return 1;
    }
}
