#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ostrel::utils
{
// Reads the program's arguments once, at start-up, into one process-wide
// option table. The getters check and convert the stored texts on every
// call, so a bad value is reported by the first getter that reads it.
class ProgramOptionsParser
{
public:
    // 0 to go on, -1 to stop (usage, version, illegal option).
    static int parseArguments(int argc, char** argv);
    static void showHelp();
    static void printUnrecognizedArgument(const std::string& argument);
    // (number, unit) of a value; with flagOn a plain number whose unit is
    // empty. Throws OstrelInvalidArgumentException "Invalid value : <text>".
    static std::pair<uint64_t, std::string> stringToLong(const std::string& text, bool flagOn);

    static std::optional<std::pair<uint64_t, std::string>> getCache();
    static bool isForceLoadChanges();
    static std::optional<bool> isHex();
    static std::optional<std::pair<uint64_t, std::string>> getRelax();
    static std::optional<std::string> getStorage();
    static std::optional<std::pair<uint64_t, std::string>> getTab();
    // The id of an earlier session; only 32 lowercase hex digits (the form
    // of a window id) are accepted.
    static std::optional<datatypes::Uuid> getExistingWindowUUID();
    static std::optional<std::string> getLocale();
    static std::optional<std::pair<uint64_t, std::string>> getLogSize();

    static void clear();
    static std::map<std::string, std::optional<std::string>>& getCommandLineOptions();

    static const char* const USAGE_TEXT;
    static const char* const VERSION_TEXT;
};
} // namespace ostrel::utils
