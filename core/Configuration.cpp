#include "core/Configuration.h"

#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/ProgramOptionsParser.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#define NCURSES_NOMACROS
#include <ncurses.h>

std::unique_ptr<const ostrel::config::Configuration> configuration;

namespace ostrel::config
{
using utils::exception::OstrelInvalidArgumentException;
using utils::helpers::Lambda;

const std::string Configuration::CONFIG_CACHE_SIZE = "cache";
const std::string Configuration::CONFIG_COLOR = "color";
const std::string Configuration::CONFIG_LOCALE = "locale";
const std::string Configuration::CONFIG_MODE = "mode";
const std::string Configuration::CONFIG_MAX_LOG_SIZE = "logSize";
const std::string Configuration::CONFIG_RELAX_MEMORY = "relax";
const std::string Configuration::CONFIG_STORAGE_DIRECTORY = "storage";
const std::string Configuration::CONFIG_TAB_WIDTH = "tab";
const std::string Configuration::CONFIG_CACHE_ON_NAME = "Cache";
const std::string Configuration::CONFIG_CACHE_SIZE_NAME = "Cache size";
const std::string Configuration::CONFIG_COLOR_NAME = "Colors";
const std::string Configuration::CONFIG_LOCALE_NAME = "Locale";
const std::string Configuration::CONFIG_MODE_NAME = "Mode";
const std::string Configuration::CONFIG_MAX_LOG_SIZE_NAME = "Maximum log file size";
const std::string Configuration::CONFIG_RELAX_MEMORY_NAME = "Memory relaxation";
const std::string Configuration::CONFIG_STORAGE_DIRECTORY_NAME = "Storage directory";
const std::string Configuration::CONFIG_TAB_WIDTH_NAME = "Tabulator to spaces";
const std::string Configuration::DEFAULT_FILE_NAME = "N/A";
const std::string Configuration::DEFAULT_STORAGE_DIRECTORY = "/tmp";
const std::string Configuration::DEFAULT_LOCALE = "";

// Literal keys here: the static strings above may not be constructed yet
// when this map is.
const std::map<std::string, std::any> Configuration::configNameToDefaultValueMapping = {
    {"Cache", true},
    {"Cache size", uint64_t{1048576}},
    {"Colors", true},
    {"Locale", std::string("")},
    {"Mode", READ_MODE::TEXT},
    {"Maximum log file size", uint64_t{1024}},
    {"Memory relaxation", uint64_t{1048576}},
    {"Storage directory", std::string("/tmp")},
    {"Tabulator to spaces", uint64_t{4}},
};

namespace
{
template <typename T>
T defaultOf(const std::string& name)
{
    return std::any_cast<T>(Configuration::configNameToDefaultValueMapping.at(name));
}

// Bytes of a size text, or the setting's default when the text is not a
// usable size: a unit that is not allowed, no digits, a count that does not
// fit in 64 bits, or fewer than MIN_MEMORY_BYTES bytes. A chunk or cache
// size above MAX_MEMORY_BYTES (a count beyond 64 bits among them) is
// refused: the run would start, and then fail on every edit.
uint64_t bytesOrDefault(const std::string& name, const std::string& text)
{
    const bool heldInMemory =
        name == Configuration::CONFIG_RELAX_MEMORY_NAME || name == Configuration::CONFIG_CACHE_SIZE_NAME;
    uint64_t bytes = 0;
    try
    {
        const auto [number, unit] = Lambda::getValueWithUnit(text);
        bytes = Lambda::convertToBytes(number, unit);
    }
    catch (const std::out_of_range&)
    {
        if (heldInMemory)
        {
            Configuration::refuseMemorySize(text);
        }
        return defaultOf<uint64_t>(name);
    }
    catch (const std::exception&)
    {
        return defaultOf<uint64_t>(name);
    }
    if (heldInMemory && bytes > Configuration::MAX_MEMORY_BYTES)
    {
        Configuration::refuseMemorySize(text);
    }
    return bytes < Configuration::MIN_MEMORY_BYTES ? defaultOf<uint64_t>(name) : bytes;
}

// The tab width is written as a JSON text of decimal digits only ("8");
// anything else, 0 and widths above the widest give the default.
uint64_t tabWidthOrDefault(const std::string& text)
{
    const uint64_t fallback = defaultOf<uint64_t>(Configuration::CONFIG_TAB_WIDTH_NAME);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    {
        return fallback;
    }
    try
    {
        const uint64_t value = std::stoull(text);
        return value == 0 || value > Configuration::MAX_TAB_WIDTH ? fallback : value;
    }
    catch (const std::exception&)
    {
        return fallback;
    }
}

// Bytes for a command-line size: plain byte counts below the minimum are
// raised to it.
uint64_t commandLineBytes(const std::pair<uint64_t, std::string>& value)
{
    if (value.second == "B" && value.first < Configuration::MIN_MEMORY_BYTES)
    {
        return Configuration::MIN_MEMORY_BYTES;
    }
    return Lambda::convertToBytes(value.first, value.second);
}
} // namespace

Configuration::Configuration(const std::string& fileName, std::shared_ptr<utils::logger::FileLogPolicy> log)
    : log(std::move(log)), filesystem(std::make_unique<utils::Filesystem>())
{
    // Every field holds its default before anything is read, so a value of
    // the file that cannot be used never leaves a field without one.
    getDefaultConfiguration();
    const std::string path = getHomeDirectory() + "/.ostrel/" + fileName;
    if (!readSettingsFile(path))
    {
        return;
    }
    configurationFileName = path;
    parseConfigurationFile();
}

bool Configuration::readSettingsFile(const std::string& path)
{
    // Opening does not wait (a FIFO at the path would block until someone
    // writes to it), and only a regular file is read: a FIFO or a terminal
    // would block the start-up on its first read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        return false;
    }
    // A few members fit in a few hundred bytes: a file beyond the limit is
    // no settings file of this editor, and reading and parsing it whole
    // would hold the start (and memory many times its size). The limit is
    // also kept while reading, for a file that grows meanwhile.
    std::string text;
    bool readFailed = false;
    if (static_cast<uint64_t>(status.st_size) <= MAX_SETTINGS_BYTES)
    {
        text.reserve(static_cast<size_t>(status.st_size));
        char buffer[65536];
        while (text.size() <= MAX_SETTINGS_BYTES)
        {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            if (got <= 0)
            {
                readFailed = got < 0;
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    if (static_cast<uint64_t>(status.st_size) > MAX_SETTINGS_BYTES || text.size() > MAX_SETTINGS_BYTES)
    {
        throw OstrelInvalidArgumentException("Invalid value : " + path, "is above", MAX_SETTINGS_TEXT);
    }
    // The parse keeps its own stack on the heap, so a deeply nested file
    // cannot overflow the program's stack.
    rapidjson::StringStream stream(text.c_str());
    jsonDocument.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    return !jsonDocument.HasParseError() && !readFailed;
}

Configuration::~Configuration() = default;

void Configuration::refuseMemorySize(const std::string& text)
{
    throw OstrelInvalidArgumentException("Invalid value : " + text, "is above", MAX_MEMORY_TEXT);
}

std::string Configuration::getHomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
    {
        throw OstrelInvalidArgumentException("The environment variable HOME is not set");
    }
    return std::string(home);
}

std::string Configuration::getLogFilePath()
{
    utils::Filesystem fs;
    const std::string home = getHomeDirectory();
    if (!fs.isFolderExist(home + "/.ostrel/"))
    {
        fs.createDirectory(home + "/", ".ostrel");
    }
    return home + "/.ostrel/ostrel.log";
}

std::string Configuration::getStorageDirectory() const
{
    std::string directory = storageDirectory;
    if (directory.empty() || directory.back() != '/')
    {
        directory.push_back('/');
    }
    return directory;
}

bool Configuration::isTerminalSupportColors() const
{
    return has_colors();
}

void Configuration::forceHexMode(std::string&) const
{
    mode = READ_MODE::HEX;
}

void Configuration::forceTextMode(std::string&) const
{
    mode = READ_MODE::TEXT;
}

void Configuration::getDefaultConfiguration()
{
    configurationFileName = DEFAULT_FILE_NAME;
    cacheOn = true;
    cacheSize = defaultOf<uint64_t>(CONFIG_CACHE_SIZE_NAME);
    storageDirectory = DEFAULT_STORAGE_DIRECTORY;
    locale = DEFAULT_LOCALE;
    mode = READ_MODE::TEXT;
    maxLogFileSize = defaultOf<uint64_t>(CONFIG_MAX_LOG_SIZE_NAME);
    memoryBytesRelaxed = defaultOf<uint64_t>(CONFIG_RELAX_MEMORY_NAME);
    tabWidth = defaultOf<uint64_t>(CONFIG_TAB_WIDTH_NAME);
}

void Configuration::parseConfigurationFile()
{
    // With a readable settings file the cache is used only when the command
    // line asks for it.
    cacheOn = false;
    getProperty(CONFIG_CACHE_SIZE_NAME, CONFIG_CACHE_SIZE, cacheSize);
    getProperty(CONFIG_LOCALE_NAME, CONFIG_LOCALE, locale);
    getProperty(CONFIG_MODE_NAME, CONFIG_MODE, mode);
    getProperty(CONFIG_MAX_LOG_SIZE_NAME, CONFIG_MAX_LOG_SIZE, maxLogFileSize);
    getProperty(CONFIG_RELAX_MEMORY_NAME, CONFIG_RELAX_MEMORY, memoryBytesRelaxed);
    getProperty(CONFIG_STORAGE_DIRECTORY_NAME, CONFIG_STORAGE_DIRECTORY, storageDirectory);
    getProperty(CONFIG_TAB_WIDTH_NAME, CONFIG_TAB_WIDTH, tabWidth);
}

template <typename T>
void Configuration::getProperty(std::string name, const std::string& key, T& field)
{
    try
    {
        // A root that is not an object holds no settings.
        if (jsonDocument.IsObject())
        {
            const auto member = jsonDocument.FindMember(key.c_str());
            if (member != jsonDocument.MemberEnd())
            {
                setProperty(name, member->value, field);
                return;
            }
        }
        field = defaultOf<T>(name);
    }
    catch (const OstrelInvalidArgumentException&)
    {
        // A value refused outright ends the start-up with its message.
        throw;
    }
    catch (const std::exception&)
    {
        field = defaultOf<T>(name);
    }
}

template void Configuration::getProperty<uint64_t>(std::string, const std::string&, uint64_t&);
template void Configuration::getProperty<std::string>(std::string, const std::string&, std::string&);
template void Configuration::getProperty<READ_MODE>(std::string, const std::string&, READ_MODE&);

void Configuration::setProperty(const std::string& name, const rapidjson::Value& value, READ_MODE& field)
{
    if (value.IsString() && std::string(value.GetString(), value.GetStringLength()) == "hex")
    {
        field = READ_MODE::HEX;
        return;
    }
    field = defaultOf<READ_MODE>(name);
}

void Configuration::setProperty(const std::string& name, const rapidjson::Value& value, std::string& field)
{
    if (value.IsString() && value.GetStringLength() > 0)
    {
        field.assign(value.GetString(), value.GetStringLength());
        return;
    }
    field = defaultOf<std::string>(name);
}

void Configuration::setProperty(const std::string& name, const rapidjson::Value& value, bool& field)
{
    field = value.IsTrue() ? true : defaultOf<bool>(name);
}

void Configuration::setProperty(const std::string& name, const rapidjson::Value& value, uint64_t& field)
{
    if (!value.IsString())
    {
        field = defaultOf<uint64_t>(name);
        return;
    }
    const std::string text(value.GetString(), value.GetStringLength());
    if (name == CONFIG_TAB_WIDTH_NAME)
    {
        field = tabWidthOrDefault(text);
        return;
    }
    field = bytesOrDefault(name, text);
}

void Configuration::overrideConfiguration() const
{
    using utils::ProgramOptionsParser;

    if (const auto cache = ProgramOptionsParser::getCache())
    {
        cacheSize = commandLineBytes(*cache);
        cacheOn = true;
    }
    if (const auto localeName = ProgramOptionsParser::getLocale())
    {
        locale = *localeName;
    }
    if (const auto logSize = ProgramOptionsParser::getLogSize())
    {
        maxLogFileSize = Lambda::convertToBytes(logSize->first, logSize->second);
    }
    if (const auto relax = ProgramOptionsParser::getRelax())
    {
        memoryBytesRelaxed = commandLineBytes(*relax);
    }
    if (const auto storage = ProgramOptionsParser::getStorage())
    {
        storageDirectory = filesystem->getAbsolutePath(*storage);
    }
    // The window id changes no setting, but it names a directory whose files
    // are later loaded and deleted: a value that is not an id is refused here,
    // before anything touches the change store.
    ProgramOptionsParser::getExistingWindowUUID();
    if (const auto tab = ProgramOptionsParser::getTab())
    {
        tabWidth = tab->first;
    }
    if (const auto hex = ProgramOptionsParser::isHex())
    {
        mode = *hex ? READ_MODE::HEX : READ_MODE::TEXT;
    }
    forceLoadChanges = ProgramOptionsParser::isForceLoadChanges();
    checkStorageDirectory();
}

void Configuration::checkStorageDirectory() const
{
    // A window's directory and its longest file name ("<offset>.oxl.tmp",
    // the offset up to 20 digits) go below the storage directory.
    constexpr std::size_t WINDOW_PATH_ROOM = 32 + 1 + 20 + 8 + 1;
    const std::string directory = storageDirectory.empty() ? std::string("/") : storageDirectory;
    const std::string invalid = "Invalid value : " + directory;
    if (getStorageDirectory().size() + WINDOW_PATH_ROOM >= PATH_MAX)
    {
        throw OstrelInvalidArgumentException(invalid, "is too long for a storage directory");
    }
    struct stat status
    {
    };
    if (::stat(directory.c_str(), &status) != 0)
    {
        throw OstrelInvalidArgumentException(invalid, ":", std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode))
    {
        throw OstrelInvalidArgumentException(invalid, "is not a directory");
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
    {
        throw OstrelInvalidArgumentException(invalid, "is not a directory the user can write to");
    }
}
} // namespace ostrel::config
