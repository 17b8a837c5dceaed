#pragma once

#include "core/ProgramOptionsParser.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrel::test
{
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        path = std::filesystem::canonical(buffer.data()).string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;
};

// Points HOME at a temporary directory for one test and restores it.
class HomeGuard
{
public:
    HomeGuard()
    {
        if (const char* old = std::getenv("HOME"))
        {
            saved = old;
        }
        setenv("HOME", home.path.c_str(), 1);
    }
    ~HomeGuard()
    {
        if (saved)
        {
            setenv("HOME", saved->c_str(), 1);
        }
        else
        {
            unsetenv("HOME");
        }
    }

    // Writes $HOME/.ostrel/<name> with the given content.
    void writeSettings(const std::string& content, const std::string& name = "ostrelConfig.json") const
    {
        std::filesystem::create_directories(home.path + "/.ostrel");
        std::ofstream(home.path + "/.ostrel/" + name, std::ios::binary | std::ios::trunc) << content;
    }

    std::string settingsPath(const std::string& name = "ostrelConfig.json") const
    {
        return home.path + "/.ostrel/" + name;
    }

    TempDir home;

private:
    std::optional<std::string> saved;
};

// Fills the process-wide option table from a list of arguments (the program
// name is added in front) and clears it again when the object goes.
class ParsedArguments
{
public:
    explicit ParsedArguments(std::vector<std::string> arguments)
    {
        utils::ProgramOptionsParser::clear();
        storage.push_back("ostrel");
        for (auto& argument : arguments)
        {
            storage.push_back(std::move(argument));
        }
        for (auto& argument : storage)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
    }
    ~ParsedArguments() { utils::ProgramOptionsParser::clear(); }

    int parse() { return utils::ProgramOptionsParser::parseArguments(static_cast<int>(storage.size()), argv.data()); }

private:
    std::vector<std::string> storage;
    std::vector<char*> argv;
};
} // namespace ostrel::test
