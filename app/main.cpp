#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/ProgramOptionsParser.h"
#include "document/FileStorageFactory.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace
{
// Outside long operations the interrupt key does nothing.
void sigIntHandler(int)
{
}

void sigTermHandler(int)
{
    std::_Exit(0);
}

// An exception that nothing catches ends the program through the standard
// abort, without the library's message.
void terminateHook()
{
    std::abort();
}

void unblockStartupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGBUS);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGSEGV);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void report(std::stringstream& errors, const std::string& text)
{
    errors << "Ostrel: " << text << "\n" << std::flush;
}

// The file-system errors of the standard library end their text with the
// category's own words; they say nothing to the user and are cut off.
std::string withoutCategoryText(const std::string& text)
{
    static const std::string categoryText = ": unspecified iostream_category error";
    const auto found = text.find(categoryText);
    return found == std::string::npos ? text : text.substr(0, found);
}
} // namespace

int main(int argc, char** argv)
{
    std::stringstream errors;

    std::set_terminate(terminateHook);
    std::signal(SIGINT, sigIntHandler);
    std::signal(SIGTERM, sigTermHandler);
    unblockStartupSignals();

    try
    {
        configuration = std::make_unique<const ostrel::config::Configuration>("ostrelConfig.json", nullptr);
        if (ostrel::utils::ProgramOptionsParser::parseArguments(argc, argv) == -1)
        {
            return 1;
        }
        configuration->overrideConfiguration();
        isHexMode = configuration->isHexMode();

        // The parser has made sure a file name is there.
        auto storageFactory = std::make_shared<ostrel::utils::storage::FileStorageFactory>();
        std::shared_ptr<ostrel::utils::storage::AbstractStorage> storage =
            storageFactory->getStorageWithUtf8Check(argv[1]);
    }
    catch (const ostrel::utils::exception::OstrelInvalidArgumentException& error)
    {
        report(errors, error.what());
    }
    catch (const std::filesystem::filesystem_error& error)
    {
        report(errors, withoutCategoryText(error.what()));
    }
    catch (const std::exception& error)
    {
        report(errors, error.what());
    }

    if (errors.str().empty())
    {
        std::exit(0);
    }
    std::cerr << errors.str() << std::flush;
    std::exit(-1);
}
