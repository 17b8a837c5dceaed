#pragma once

// Shared fixtures of the screen tests: settings for the process, and a real
// ncurses terminal on a pseudo-terminal of a fixed size.

#include "core/Configuration.h"
#include "core/Globals.h"
#include "screen/NCursesWrapper.h"
#include "screen/TerminalReadAhead.h"

#include <ncursesw/curses.h>
#include <panel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ostrel::test
{
// Default settings (a HOME without a settings file), text or hex mode, read
// mode; everything is put back when the scope ends.
class SettingsScope
{
public:
    explicit SettingsScope(bool hex = false, const std::string& settingsFile = "")
    {
        char pattern[] = "/tmp/ostrel-screen-home-XXXXXX";
        const char* home = ::mkdtemp(pattern);
        if (home != nullptr)
        {
            homeDirectory = home;
            ::setenv("HOME", home, 1);
            if (!settingsFile.empty())
            {
                std::filesystem::create_directories(homeDirectory + "/.ostrel");
                std::ofstream(homeDirectory + "/.ostrel/ostrelConfig.json") << settingsFile;
            }
        }
        configuration = std::make_unique<const ostrel::config::Configuration>("ostrelConfig.json", nullptr);
        std::string name = "unused";
        if (hex)
        {
            configuration->forceHexMode(name);
        }
        isHexMode = hex;
        currentOstrelMode = ostrel::utils::datatypes::OSTREL_MODE::READ;
    }

    ~SettingsScope()
    {
        configuration.reset();
        isHexMode = false;
        currentOstrelMode = ostrel::utils::datatypes::OSTREL_MODE::READ;
        if (!homeDirectory.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(homeDirectory, ignored);
        }
    }

    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    std::string homeDirectory;
};

// Lengthens the wait for the rest of a cut character while it lives, so
// that no busy machine makes a rest late: only a read that does not wait
// for it can hand over half a character.
class LongCharacterRestWait
{
public:
    LongCharacterRestWait() { ostrel::utils::TerminalReadAhead::characterRestWaitMilliseconds = 20000; }
    ~LongCharacterRestWait() { ostrel::utils::TerminalReadAhead::characterRestWaitMilliseconds = saved; }
    LongCharacterRestWait(const LongCharacterRestWait&) = delete;
    LongCharacterRestWait& operator=(const LongCharacterRestWait&) = delete;

private:
    int saved = ostrel::utils::TerminalReadAhead::characterRestWaitMilliseconds;
};

// Starts the terminal layer (NCursesWrapper::initNCurses) on a fresh
// pseudo-terminal of the given type and size; its output is drained on a
// thread of its own. Wrappers must be gone before the scope ends, which
// ends the terminal and frees the ncurses screen, so that the next test
// starts from a clean state whether it runs in this process or its own.
class PtyTerminal
{
public:
    // Keys come from the pseudo-terminal, or from the descriptor given
    // (which the terminal then owns).
    PtyTerminal(const std::string& type, unsigned short rows, unsigned short columns, int keys = -1)
    {
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        struct winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        drain = std::thread([this, fd = master]() {
            char bytes[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, bytes, sizeof(bytes))) > 0)
            {
                const std::lock_guard<std::mutex> lock(drainedMutex);
                drained.append(bytes, static_cast<std::size_t>(n));
            }
        });
        output = ::fdopen(::dup(slave), "w");
        input = ::fdopen(keys >= 0 ? keys : ::dup(slave), "r");
        ostrel::utils::NCursesWrapper::useTerminal(type, output, input);
        try
        {
            ostrel::utils::NCursesWrapper::initNCurses();
        }
        catch (...)
        {
            close();
            throw;
        }
    }

    ~PtyTerminal() { close(); }

    void close()
    {
        ostrel::utils::NCursesWrapper::releaseTerminal();
        if (output != nullptr)
        {
            std::fclose(output);
            output = nullptr;
        }
        if (input != nullptr)
        {
            std::fclose(input);
            input = nullptr;
        }
        if (slave >= 0)
        {
            ::close(slave);
            slave = -1;
        }
        if (drain.joinable())
        {
            drain.join();
        }
        if (master >= 0)
        {
            ::close(master);
            master = -1;
        }
    }

    // Types a key into the terminal's input.
    void type(const std::string& keys) const
    {
        ssize_t written = ::write(master, keys.data(), keys.size());
        (void)written;
    }

    // What the program side could read now, read without waiting, up to
    // and with the byte `last` (the terminal driver hands typed bytes over
    // in order, so once `last` is there everything typed before it has been
    // handled); empty when `last` did not come within five seconds.
    std::string readTypedUntil(char last) const
    {
        std::string typed;
        const int flags = ::fcntl(slave, F_GETFL);
        ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
        for (int tries = 0; tries < 500 && typed.find(last) == std::string::npos; ++tries)
        {
            char bytes[256];
            const ssize_t n = ::read(slave, bytes, sizeof(bytes));
            if (n > 0)
            {
                typed.append(bytes, static_cast<std::size_t>(n));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::fcntl(slave, F_SETFL, flags);
        return typed.find(last) == std::string::npos ? std::string() : typed;
    }

    // What the program wrote to the terminal since the last call: a mark
    // written behind it comes through the terminal after it. Empty when the
    // mark did not come within five seconds.
    std::string takeOutput()
    {
        const std::string mark = "<output read " + std::to_string(++marks) + ">";
        if (::write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
        {
            return {};
        }
        for (int tries = 0; tries < 500; ++tries)
        {
            {
                const std::lock_guard<std::mutex> lock(drainedMutex);
                if (const auto at = drained.find(mark); at != std::string::npos)
                {
                    std::string output = drained.substr(0, at);
                    drained.erase(0, at + mark.size());
                    return output;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // The descriptor the terminal library reads the keys from.
    int keyboard() const { return input != nullptr ? ::fileno(input) : -1; }

    // Waits until at least `bytes` typed bytes wait to be read; false when
    // they did not within five seconds.
    bool awaitPending(std::size_t bytes) const
    {
        int pending = 0;
        for (int tries = 0; tries < 1000; ++tries)
        {
            if (::ioctl(keyboard(), FIONREAD, &pending) == 0 && static_cast<std::size_t>(pending) >= bytes)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

private:
    int master = -1;
    int slave = -1;
    FILE* output = nullptr;
    FILE* input = nullptr;
    std::thread drain;
    std::mutex drainedMutex;
    std::string drained;
    int marks = 0;
};

// A terminal (24 x 80) whose keys come from a pipe whose writer typed the
// keys and went: they are read, then the input ends. None when the pipe
// could not be made or written.
inline std::unique_ptr<PtyTerminal> terminalWithEndingInput(const std::string& type, const std::string& keys)
{
    int ends[2];
    if (::pipe(ends) != 0)
    {
        return nullptr;
    }
    auto terminal = std::make_unique<PtyTerminal>(type, 24, 80, ends[0]);
    const bool written = ::write(ends[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    ::close(ends[1]);
    return written ? std::move(terminal) : nullptr;
}

// What one cell of a window holds.
struct Cell
{
    wchar_t character = 0;
    attr_t attributes = 0;
    int pair = 0;
};

inline Cell cellAt(WINDOW* window, int row, int column)
{
    cchar_t value{};
    Cell cell;
    if (mvwin_wch(window, row, column, &value) == ERR)
    {
        return cell;
    }
    wchar_t text[CCHARW_MAX + 1] = {};
    short shortPair = 0;
    getcchar(&value, text, &cell.attributes, &shortPair, &cell.pair);
    cell.character = text[0];
    return cell;
}

// The characters of a window row from a column on, as shown.
inline std::wstring rowText(WINDOW* window, int row, int from, int count)
{
    std::wstring text;
    for (int column = from; column < from + count; ++column)
    {
        text.push_back(cellAt(window, row, column).character);
    }
    return text;
}
} // namespace ostrel::test
