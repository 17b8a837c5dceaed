/*
 * Reads the command line into one shared map of option texts and hands the options out as typed
 * values. Parsing checks only the option names; a value is checked when its getter is called, so a
 * bad one is reported there, as an exception. The getters therefore belong after parseArguments,
 * and before it they see options that were not given. Sizes go through the Lambda functions and
 * are then held against Configuration's limits.
 */
#include "core/ProgramOptionsParser.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Lambda.h"

#include <iostream>

namespace ostrel::utils
{
using exception::OstrelInvalidArgumentException;

const char* const ProgramOptionsParser::USAGE_TEXT =
    "Usage: ostrel [file] [--mode=[hex/text]] [--force]\n"
    "               [--relax=[num]] [--storage=[text]]\n"
    "               [--tab=[num]] [--sessionId=[text]]\n"
    "Sizes (--relax, --cache): at most 1024MB\n";
const char* const ProgramOptionsParser::VERSION_TEXT = "Ostrel V 1.0";

namespace
{
const std::string CACHE = "--cache";
const std::string FORCE = "--force";
const std::string MODE = "--mode";
const std::string RELAX = "--relax";
const std::string STORAGE = "--storage";
const std::string TAB = "--tab";
const std::string SESSION_ID = "--sessionId";

// The reference points into the shared map, so a later parse or clear shows through it. at() adds
// no entry: a name missing from the map throws std::out_of_range.
const std::optional<std::string>& valueOf(const std::string& name)
{
    return ProgramOptionsParser::getCommandLineOptions().at(name);
}

// A window id as Uuid writes it: 16 bytes as 32 lowercase hex digits.
bool isWindowId(const std::string& text)
{
    return text.size() == 2 * datatypes::Uuid::WINDOW_ID_BYTES &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
} // namespace

// The one store behind parser and getters, built on the first call from the name constants above,
// which must exist by then. An entry without a value means the option was not given; the set of
// keys also decides which names the parser accepts.
std::map<std::string, std::optional<std::string>>& ProgramOptionsParser::getCommandLineOptions()
{
    static std::map<std::string, std::optional<std::string>> options = {
        {CACHE, std::nullopt}, {FORCE, std::nullopt},   {MODE, std::nullopt},       {RELAX, std::nullopt},
        {STORAGE, std::nullopt}, {TAB, std::nullopt}, {SESSION_ID, std::nullopt},
    };
    return options;
}

// Returns 0 when the program may go on and -1 when it should stop, which covers the help and
// version texts as well as a refused argument. Values stored before a refused argument stay in the
// map.
int ProgramOptionsParser::parseArguments(int argc, char** argv)
{
    if (argc <= 1)
    {
        std::cout << USAGE_TEXT;
        return -1;
    }
    // "--version" and "--help" are recognised only as the sole argument; from the third element of
    // argv on they are refused like an unknown option.
    if (argc == 2)
    {
        const std::string argument(argv[1]);
        if (argument == "--version")
        {
            std::cout << VERSION_TEXT << std::endl;
            return -1;
        }
        if (argument == "--help")
        {
            std::cout << USAGE_TEXT;
            return -1;
        }
        return 0;
    }
    auto& options = getCommandLineOptions();
    // Starts at 2 because argv[1] is the place of the file in the usage text; it is not matched
    // against the options here.
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument(argv[i]);
        // Only the first '=' separates, so a value may hold more of them: "--storage=a=b" stores
        // "a=b" under "--storage". A repeated option keeps its last value.
        const auto equals = argument.find('=');
        if (equals != std::string::npos)
        {
            const auto option = options.find(argument.substr(0, equals));
            if (option != options.end())
            {
                try
                {
                    option->second = argument.substr(equals + 1);
                }
                catch (const std::exception&)
                {
                    option->second.reset();
                }
                continue;
            }
        }
        // The one option accepted without '='. A bare "--relax", or an unknown name with a value,
        // falls through to the refusal below.
        if (argument == FORCE)
        {
            options[FORCE] = "true";
            continue;
        }
        printUnrecognizedArgument(argument);
        return -1;
    }
    return 0;
}

void ProgramOptionsParser::showHelp()
{
    std::cout << USAGE_TEXT;
}

void ProgramOptionsParser::printUnrecognizedArgument(const std::string& argument)
{
    // Escaped because control bytes taken from the command line would otherwise act on the
    // terminal.
    std::cerr << "Illegal option : " << helpers::Conversion::escapeControlBytes(argument) << std::endl;
}

// With flagOn the text is a plain count and the unit comes back empty; without it the text is a
// size with an optional unit. Either way a failure surfaces as OstrelInvalidArgumentException
// naming the whole text.
std::pair<uint64_t, std::string> ProgramOptionsParser::stringToLong(const std::string& text, bool flagOn)
{
    // The test on '0' refuses zero itself as well as padded numbers such as "064". The one on '-'
    // matters for the plain count, as std::stoull accepts a minus sign and wraps the value.
    if (text.empty() || text.front() == '0' || text.front() == '-')
    {
        throw OstrelInvalidArgumentException("Invalid value : " + text);
    }
    try
    {
        if (flagOn)
        {
            // A plain count: the whole text is the number ("1K" and "1e9"
            // are not read as 1).
            std::size_t used = 0;
            const uint64_t number = std::stoull(text, &used);
            if (used != text.size())
            {
                throw OstrelInvalidArgumentException("Invalid value : " + text);
            }
            return {number, ""};
        }
        auto value = helpers::Lambda::getValueWithUnit(text);
        // The byte count must fit in 64 bits as well as the number.
        helpers::Lambda::convertToBytes(value.first, value.second);
        // The pair is returned as written, not multiplied out: "64KB" gives {64, "KB"}, so callers
        // convert it themselves when they need bytes.
        return value;
    }
    catch (const std::exception&)
    {
        // Replaces the differing errors of std::stoull and the Lambda functions, so callers have
        // one type to handle.
        throw OstrelInvalidArgumentException("Invalid value : " + text);
    }
}

namespace
{
// A chunk or cache size: a size text of at most Configuration's
// MAX_MEMORY_BYTES bytes.
std::optional<std::pair<uint64_t, std::string>> memorySize(const std::optional<std::string>& value)
{
    if (!value)
    {
        return std::nullopt;
    }
    auto size = ProgramOptionsParser::stringToLong(*value, false);
    // Compared in bytes, so the limit holds whatever the unit. stringToLong has already made this
    // conversion once, so it cannot overflow here.
    if (helpers::Lambda::convertToBytes(size.first, size.second) > config::Configuration::MAX_MEMORY_BYTES)
    {
        config::Configuration::refuseMemorySize(*value);
    }
    return size;
}
} // namespace

std::optional<std::pair<uint64_t, std::string>> ProgramOptionsParser::getCache()
{
    return memorySize(valueOf(CACHE));
}

bool ProgramOptionsParser::isForceLoadChanges()
{
    return valueOf(FORCE).has_value();
}

// Three answers: true for "hex", false for "text", nullopt when the option was not given. The
// match is exact, so "HEX" throws.
std::optional<bool> ProgramOptionsParser::isHex()
{
    const auto& value = valueOf(MODE);
    if (!value)
    {
        return std::nullopt;
    }
    if (*value == "hex")
    {
        return true;
    }
    if (*value == "text")
    {
        return false;
    }
    throw OstrelInvalidArgumentException("Invalid value : " + *value);
}

std::optional<std::pair<uint64_t, std::string>> ProgramOptionsParser::getRelax()
{
    return memorySize(valueOf(RELAX));
}

std::optional<std::string> ProgramOptionsParser::getStorage()
{
    return valueOf(STORAGE);
}

std::optional<std::pair<uint64_t, std::string>> ProgramOptionsParser::getTab()
{
    const auto& value = valueOf(TAB);
    if (!value)
    {
        return std::nullopt;
    }
    // Read as a plain count, so "4KB" is refused as a tab width and the unit in the result is
    // empty.
    auto width = stringToLong(*value, true);
    if (width.first > config::Configuration::MAX_TAB_WIDTH)
    {
        throw OstrelInvalidArgumentException("Invalid value : " + *value);
    }
    return width;
}

std::optional<datatypes::Uuid> ProgramOptionsParser::getExistingWindowUUID()
{
    const auto& value = valueOf(SESSION_ID);
    if (!value)
    {
        return std::nullopt;
    }
    // The id names a directory under the storage directory whose files are
    // loaded and deleted: "../x", "/" or an empty id must never get there.
    if (!isWindowId(*value))
    {
        throw OstrelInvalidArgumentException("Invalid value : " + *value);
    }
    return datatypes::Uuid(*value);
}

// No command line option feeds this or the log size below; both report "not given".
std::optional<std::string> ProgramOptionsParser::getLocale()
{
    return std::nullopt;
}

std::optional<std::pair<uint64_t, std::string>> ProgramOptionsParser::getLogSize()
{
    return std::nullopt;
}

// Empties the values but keeps the keys, which the parser and valueOf look up. Parsing does not
// reset earlier values itself, so a second parse without this call would still see them.
void ProgramOptionsParser::clear()
{
    for (auto& [name, value] : getCommandLineOptions())
    {
        value.reset();
    }
}
} // namespace ostrel::utils
