#pragma once

#include "core/Filesystem.h"

#include <rapidjson/document.h>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ostrel::utils::logger
{
class FileLogPolicy;
}

namespace ostrel::config
{
// How the document is shown: every byte one character (HEX) or UTF-8 text.
enum class READ_MODE : uint32_t
{
    HEX = 0,
    TEXT = 1
};

// The settings of one run: built-in defaults, then the settings file
// $HOME/.ostrel/<file name>, then the command line (overrideConfiguration).
// Created once at start-up and then only read; the few operations that
// change it are const and act on mutable fields.
class Configuration
{
public:
    Configuration(const std::string& fileName, std::shared_ptr<utils::logger::FileLogPolicy> log);
    ~Configuration();

    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // The value of HOME; throws OstrelInvalidArgumentException (a
    // std::logic_error) when it is unset or empty.
    static std::string getHomeDirectory();
    static std::string getLogFilePath();

    uint64_t getCacheSize() const { return cacheSize; }
    std::string getStorageDirectory() const;
    std::string getConfigurationFileName() const { return configurationFileName; }
    std::string getLocale() const { return locale; }
    READ_MODE getMode() const { return mode; }
    uint64_t getMaxLogFileSize() const { return maxLogFileSize; }
    uint64_t getMemoryBytesRelaxed() const { return memoryBytesRelaxed; }
    uint64_t getTabWidth() const { return tabWidth; }
    bool isHexMode() const { return mode == READ_MODE::HEX; }
    bool isTerminalSupportColors() const;
    bool isCacheOn() const { return cacheOn; }
    bool isForceLoadChanges() const { return forceLoadChanges; }

    // The file name is not used.
    void forceHexMode(std::string& fileName) const;
    void forceTextMode(std::string& fileName) const;

    // Lays the command-line options over the settings; throws on the
    // first bad value. Last, the storage directory that results (from the
    // command line or the settings file) must be one the change store can
    // work in: an existing directory the user can write to, with room in
    // its path for a window's files.
    void overrideConfiguration() const;

    static const std::string CONFIG_CACHE_SIZE;
    static const std::string CONFIG_COLOR;
    static const std::string CONFIG_LOCALE;
    static const std::string CONFIG_MODE;
    static const std::string CONFIG_MAX_LOG_SIZE;
    static const std::string CONFIG_RELAX_MEMORY;
    static const std::string CONFIG_STORAGE_DIRECTORY;
    static const std::string CONFIG_TAB_WIDTH;
    static const std::string CONFIG_CACHE_ON_NAME;
    static const std::string CONFIG_CACHE_SIZE_NAME;
    static const std::string CONFIG_COLOR_NAME;
    static const std::string CONFIG_LOCALE_NAME;
    static const std::string CONFIG_MODE_NAME;
    static const std::string CONFIG_MAX_LOG_SIZE_NAME;
    static const std::string CONFIG_RELAX_MEMORY_NAME;
    static const std::string CONFIG_STORAGE_DIRECTORY_NAME;
    static const std::string CONFIG_TAB_WIDTH_NAME;
    static const std::string DEFAULT_FILE_NAME;
    static const std::string DEFAULT_STORAGE_DIRECTORY;
    static const std::string DEFAULT_LOCALE;

    // Long setting name -> default value, held as the setting's own type.
    static const std::map<std::string, std::any> configNameToDefaultValueMapping;

    // The smallest usable chunk size; smaller sizes are raised to it or refused.
    static constexpr uint64_t MIN_MEMORY_BYTES = 1024;
    // The largest chunk size (relax) and cache size, 1024MB: a chunk is
    // held in memory whole, by a few buffers at once (a save's piece, the
    // chunks of a search), so a size the system cannot give would make
    // every edit fail; reads gain nothing from chunks this large.
    static constexpr uint64_t MAX_MEMORY_BYTES = 1073741824;
    static constexpr const char* MAX_MEMORY_TEXT = "1024MB";
    // Refuses the text of a chunk or cache size: OstrelInvalidArgumentException
    // "Invalid value : <text> is above 1024MB".
    [[noreturn]] static void refuseMemorySize(const std::string& text);
    // The largest settings file that is read, 1MB; a larger one is refused
    // with "Invalid value : <path> is above 1MB".
    static constexpr uint64_t MAX_SETTINGS_BYTES = 1048576;
    static constexpr const char* MAX_SETTINGS_TEXT = "1MB";
    // The widest tab: a TAB is drawn as that many blanks on every redraw.
    static constexpr uint64_t MAX_TAB_WIDTH = 64;

private:
    void getDefaultConfiguration();
    void parseConfigurationFile();
    // Parses the settings file at the path into jsonDocument; false when it
    // is not a regular file, cannot be read or is not valid JSON. Throws
    // OstrelInvalidArgumentException for a file above MAX_SETTINGS_BYTES.
    bool readSettingsFile(const std::string& path);
    void checkStorageDirectory() const;

    template <typename T>
    void getProperty(std::string name, const std::string& key, T& field);

    void setProperty(const std::string& name, const rapidjson::Value& value, READ_MODE& field);
    void setProperty(const std::string& name, const rapidjson::Value& value, std::string& field);
    void setProperty(const std::string& name, const rapidjson::Value& value, bool& field);
    void setProperty(const std::string& name, const rapidjson::Value& value, uint64_t& field);

    rapidjson::Document jsonDocument;
    std::string configurationFileName;
    mutable bool cacheOn = false;
    mutable bool forceLoadChanges = false;
    mutable uint64_t cacheSize = 0;
    mutable uint64_t tabWidth = 4;
    mutable uint64_t maxLogFileSize = 0;
    mutable uint64_t memoryBytesRelaxed = 1048576;
    mutable std::string storageDirectory;
    mutable std::string locale;
    mutable READ_MODE mode = READ_MODE::TEXT;
    std::shared_ptr<utils::logger::FileLogPolicy> log;
    std::unique_ptr<utils::Filesystem> filesystem;
};
} // namespace ostrel::config
