/*
 * Checks how a Configuration gets its values: first from a JSON settings file under the home
 * directory, then from command-line arguments laid over it. A typical case puts a temporary home
 * in place, writes a settings text there, loads it and compares the getters with a table of
 * expected values. The override cases must also parse their arguments before overrideConfiguration
 * runs, because that call takes no parameters and finds the options in state shared with the
 * option parser. The two sources treat a bad value differently: the settings file mostly falls
 * back to a default, while the command line reports an error. The tests of Lambda cover the number
 * and unit parsing on its own.
 */
#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Lambda.h"
#include "core/ProgramOptionsParser.h"

#include "tests/core/SettingsTestSupport.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

using ostrel::config::Configuration;
using ostrel::config::READ_MODE;
using ostrel::test::HomeGuard;
using ostrel::test::ParsedArguments;
using ostrel::utils::exception::OstrelInvalidArgumentException;
using ostrel::utils::helpers::Lambda;

namespace
{
// This is the default of both the cache and the relax size, so in the tables below an expected MiB
// means that the given value was ignored or never set. It is also the largest settings file that
// is read.
constexpr uint64_t MiB = 1048576;

// Only a file name is passed and the folder comes from HOME, so a HomeGuard has to be in place
// first. Each call reads the file again, which lets a test rewrite the settings and load once
// more.
Configuration load()
{
    return Configuration("ostrelConfig.json", nullptr);
}

// The cache switch and the file name are left out on purpose of this common check: they differ
// between "no usable file" and "a file with nothing in it", so callers test them themselves.
void expectDefaults(const Configuration& c)
{
    EXPECT_EQ(c.getCacheSize(), MiB);
    EXPECT_EQ(c.getStorageDirectory(), "/tmp/");
    EXPECT_EQ(c.getLocale(), "");
    EXPECT_EQ(c.getMode(), READ_MODE::TEXT);
    EXPECT_FALSE(c.isHexMode());
    EXPECT_EQ(c.getMaxLogFileSize(), 1024u);
    EXPECT_EQ(c.getMemoryBytesRelaxed(), MiB);
    EXPECT_EQ(c.getTabWidth(), 4u);
    EXPECT_FALSE(c.isForceLoadChanges());
}
} // namespace

TEST(ConfigurationTest, NoSettingsFileGivesDefaultsWithCacheOn)
{
    HomeGuard home;
    const auto c = load();
    expectDefaults(c);
    EXPECT_TRUE(c.isCacheOn());
    EXPECT_EQ(c.getConfigurationFileName(), "N/A");
}

// A file that parses counts as settings even with no keys in it. That alone turns the cache off
// and makes the path known, whereas a missing file leaves the cache on and the name at "N/A".
TEST(ConfigurationTest, EmptyObjectGivesDefaultsWithCacheOffAndThePath)
{
    HomeGuard home;
    home.writeSettings("{}");
    const auto c = load();
    expectDefaults(c);
    EXPECT_FALSE(c.isCacheOn());
    EXPECT_EQ(c.getConfigurationFileName(), home.settingsPath());
}

TEST(ConfigurationTest, UnparsableOrUnreadableFileGivesDefaultsWithCacheOn)
{
    // In order: no text, an unclosed object, a trailing comma, a comment and two roots. The third
    // holds a good "relax" before its error, yet the relax size must stay at the default: nothing
    // is taken from a file that fails to parse.
    for (const std::string content : {"", "{", "{\"relax\": \"2KB\",}", "// x\n{}", "{} {}"})
    {
        SCOPED_TRACE(content);
        HomeGuard home;
        home.writeSettings(content);
        const auto c = load();
        expectDefaults(c);
        EXPECT_TRUE(c.isCacheOn());
        EXPECT_EQ(c.getConfigurationFileName(), "N/A");
    }
    // A directory in the place of the file cannot be read as one.
    HomeGuard home;
    std::filesystem::create_directories(home.settingsPath());
    const auto c = load();
    expectDefaults(c);
    EXPECT_TRUE(c.isCacheOn());
}

TEST(ConfigurationTest, DeeplyNestedFileGivesDefaults)
{
    // Parsed level by level on the heap, not one call per level.
    const std::string deep(1000000, '[');
    // The first text never closes its brackets and is invalid; the second is balanced and fails
    // only because its root is an array. Both are 1000000 bytes long, below the limit of 1048576,
    // so they reach the parser instead of being refused for their size.
    for (const std::string& content : {deep, std::string(500000, '[') + std::string(500000, ']')})
    {
        HomeGuard home;
        home.writeSettings(content);
        const auto c = load();
        expectDefaults(c);
    }
}

TEST(ConfigurationTest, SettingsFileAboveOneMegabyteIsRefused)
{
    // Valid settings padded to the limit are read; one byte more and the
    // file is refused before it is parsed.
    const std::string settings = R"({"tab": "8"})";
    // The size must not be below that of the settings text, or the unsigned subtraction wraps. The
    // text has 12 characters, so padding to MiB adds 1048564 spaces, which JSON allows after the
    // root.
    const auto padded = [&](uint64_t size) { return settings + std::string(size - settings.size(), ' '); };
    HomeGuard home;
    home.writeSettings(padded(MiB));
    EXPECT_EQ(load().getTabWidth(), 8u);

    home.writeSettings(padded(MiB + 1));
    try
    {
        // Unlike a file that cannot be parsed, one that is too large does not fall back to
        // defaults: loading throws and names the path.
        load();
        FAIL() << "a settings file above 1MB was read";
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        EXPECT_EQ(std::string(error.what()), "Invalid value : " + home.settingsPath() + " is above 1MB ");
    }
}

TEST(ConfigurationTest, OnlyARegularFileIsReadAsTheSettings)
{
    // A FIFO would block the start-up until someone wrote to it: the child
    // is ended by its alarm if loading waits.
    HomeGuard home;
    // mkfifo creates no parent folders, so the settings folder has to exist before it.
    std::filesystem::create_directories(home.home.path + "/.ostrel");
    ASSERT_EQ(::mkfifo(home.settingsPath().c_str(), 0600), 0);
    // The default action of SIGALRM kills the child, which is then not an exit with code 0, so a
    // load that hangs fails the test after five seconds. std::_Exit hands the result over as the
    // exit code and skips destructors and exit handlers in the child.
    EXPECT_EXIT(
        {
            ::alarm(5);
            const auto c = load();
            std::_Exit(c.getConfigurationFileName() == "N/A" && c.isCacheOn() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // A link to a regular file is read through.
    std::filesystem::remove(home.settingsPath());
    home.writeSettings(R"({"tab": "8"})", "real.json");
    // The link takes the name the FIFO had, which is why the FIFO is removed first: create_symlink
    // fails on an existing path.
    std::filesystem::create_symlink(home.settingsPath("real.json"), home.settingsPath());
    EXPECT_EQ(load().getTabWidth(), 8u);
}

// All of these are valid JSON, so they pass the parser and are turned down only for the type of
// their root. The cache switch is not checked here.
TEST(ConfigurationTest, RootThatIsNotAnObjectGivesDefaults)
{
    for (const std::string content : {"[1, 2]", "\"relax\"", "5", "null", "true"})
    {
        SCOPED_TRACE(content);
        HomeGuard home;
        home.writeSettings(content);
        expectDefaults(load());
    }
}

TEST(ConfigurationTest, RelaxSizeTexts)
{
    struct Case
    {
        std::string value; // JSON value of "relax"
        uint64_t expected;
    };
    // A size must be a JSON string of digits with an optional B, KB, M or MB in either case. "3mb"
    // gives 3 * 1048576 = 3145728. Anything else, such as a bare number, a space, "K" or "GB",
    // gives the default, and so does a result below 1024 bytes: "1023B" is refused where "1024B"
    // is taken.
    const Case cases[] = {
        {"\"2KB\"", 2048},        {"\"2kb\"", 2048},      {"\"2Kb\"", 2048},       {"\"3M\"", 3 * MiB},
        {"\"3mb\"", 3 * MiB},     {"\"1024\"", 1024},     {"\"1024B\"", 1024},     {"\"1048577b\"", 1048577},
        {"\"512\"", MiB},         {"\"1023B\"", MiB},     {"\"0B\"", MiB},         {"4096", MiB},
        {"\"2 KB\"", MiB},        {"\"2GB\"", MiB},       {"\"2K\"", MiB},         {"\"-5\"", MiB},
        {"\"abc\"", MiB},         {"\"\"", MiB},          {"\"MB\"", MiB},         {"null", MiB},
        // Unusable chunk sizes: zero bytes.
        {"\"0KB\"", MiB},         {"\"0M\"", MiB},
        // The largest chunk.
        {"\"1024M\"", 1024 * MiB}, {"\"1073741824\"", 1024 * MiB},
    };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE(value);
        HomeGuard home;
        home.writeSettings("{\"relax\": " + value + "}");
        const auto c = load();
        EXPECT_EQ(c.getMemoryBytesRelaxed(), expected);
        EXPECT_EQ(c.getTabWidth(), 4u);
    }
}

// A chunk or cache size the editor could not hold in memory (above 1024MB,
// or beyond 64 bits) ends the start-up with a message instead of failing
// every edit later. The log size is no such size.
TEST(ConfigurationTest, ChunkAndCacheSizesAboveTheLimitAreRefused)
{
    // Each text passes the limit in its own way: 18446744073709551615 still fits in 64 bits,
    // 99999999999999999999 does not, and 20000000000000M fits as a number but overflows once
    // multiplied by 1048576. 1073741825 is a single byte above 1024MB. All must end in the same
    // message, so an overflow may not surface as another error or wrap to a small size.
    const std::string tooLarge[] = {"1099511627776", "18446744073709551615", "99999999999999999999",
                                    "20000000000000M", "1025MB", "1073741825"};
    for (const std::string key : {"relax", "cache"})
    {
        for (const std::string& text : tooLarge)
        {
            SCOPED_TRACE(key + " " + text);
            HomeGuard home;
            home.writeSettings("{\"" + key + "\": \"" + text + "\"}");
            try
            {
                load();
                ADD_FAILURE() << "accepted";
            }
            catch (const OstrelInvalidArgumentException& error)
            {
                EXPECT_EQ(std::string(error.what()), "Invalid value : " + text + " is above 1024MB ");
            }
        }
    }
    HomeGuard home;
    home.writeSettings(R"({"logSize": "1099511627776"})");
    EXPECT_EQ(load().getMaxLogFileSize(), 1099511627776ULL);
}

TEST(ConfigurationTest, CacheAndLogSizesUseTheSameRules)
{
    HomeGuard home;
    home.writeSettings(R"({"cache": "2KB", "logSize": "3M"})");
    auto c = load();
    EXPECT_EQ(c.getCacheSize(), 2048u);
    EXPECT_EQ(c.getMaxLogFileSize(), 3 * MiB);
    // A cache size in the settings file is stored but does not switch the cache on; the --cache
    // argument does that in the override tests.
    EXPECT_FALSE(c.isCacheOn());

    home.writeSettings(R"({"cache": "x", "logSize": "0KB"})");
    auto d = load();
    EXPECT_EQ(d.getCacheSize(), MiB);
    // "0KB" is below the minimum, and the fallback is the log size's own default of 1024, not the
    // MiB shared by the other two sizes.
    EXPECT_EQ(d.getMaxLogFileSize(), 1024u);
}

TEST(ConfigurationTest, ModeValues)
{
    struct Case
    {
        std::string json;
        bool hex;
    };
    // The key and the value are compared with their case, and a value that is not a string counts
    // as text mode instead of throwing. When the key comes twice the first one wins, so "hex"
    // followed by "text" stays hex.
    const Case cases[] = {
        {R"({"mode": "hex"})", true},   {R"({"mode": "HEX"})", false}, {R"({"mode": "Hex"})", false},
        {R"({"mode": "text"})", false}, {R"({"mode": null})", false},  {R"({"mode": 5})", false},
        {R"({"mode": true})", false},   {R"({"mode": ["hex"]})", false}, {R"({"mode": {}})", false},
        {R"({"Mode": "hex"})", false},  {R"({"mode": "hex", "mode": "text"})", true},
    };
    for (const auto& [json, hex] : cases)
    {
        SCOPED_TRACE(json);
        HomeGuard home;
        home.writeSettings(json);
        const auto c = load();
        EXPECT_EQ(c.isHexMode(), hex);
        EXPECT_EQ(c.getMode(), hex ? READ_MODE::HEX : READ_MODE::TEXT);
    }
}

TEST(ConfigurationTest, TextSettings)
{
    struct Case
    {
        std::string json;
        std::string storage;
        std::string locale;
    };
    // An empty storage text keeps the default, and a closing slash is added only where it is
    // missing: "/data" and "/data/" both become "/data/". Values of the wrong type are ignored one
    // by one, so the locale "C" is still taken next to an unusable storage.
    const Case cases[] = {
        {R"({"storage": ""})", "/tmp/", ""},
        {R"({"storage": "/data"})", "/data/", ""},
        {R"({"storage": "/data/"})", "/data/", ""},
        {R"({"storage": 7, "locale": 5})", "/tmp/", ""},
        {R"({"storage": ["/x"], "locale": "C"})", "/tmp/", "C"},
        {R"({"locale": null})", "/tmp/", ""},
    };
    for (const auto& [json, storage, locale] : cases)
    {
        SCOPED_TRACE(json);
        HomeGuard home;
        home.writeSettings(json);
        const auto c = load();
        EXPECT_EQ(c.getStorageDirectory(), storage);
        EXPECT_EQ(c.getLocale(), locale);
    }
}

TEST(ConfigurationTest, TabWidthIsATextOfDigits)
{
    struct Case
    {
        std::string value;
        uint64_t expected;
    };
    // The whole text has to be digits, with a value from 1 to 64; "8x" is not cut down to 8, and a
    // number too large for 64 bits gives the default instead of an exception.
    const Case cases[] = {
        {"\"8\"", 8}, {"\"16\"", 16}, {"8", 4},    {"\"8x\"", 4}, {"\"x\"", 4},   {"\"0\"", 4},
        {"\"\"", 4},  {"\"-2\"", 4},  {"\" 8\"", 4}, {"null", 4},  {"\"99999999999999999999\"", 4},
        // No wider than 64 columns.
        {"\"64\"", 64}, {"\"65\"", 4}, {"\"9999999999\"", 4},
    };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE(value);
        HomeGuard home;
        // The relax size stands next to the tab width to show that a refused tab does not discard
        // the other settings.
        home.writeSettings("{\"tab\": " + value + ", \"relax\": \"2KB\"}");
        const auto c = load();
        EXPECT_EQ(c.getTabWidth(), expected);
        EXPECT_EQ(c.getMemoryBytesRelaxed(), 2048u);
    }
}

// An unset HOME and an empty one are separate cases: the first only has to give some
// std::logic_error, the second is held to the exact message.
TEST(ConfigurationTest, MissingOrEmptyHomeIsAnError)
{
    HomeGuard home;
    unsetenv("HOME");
    EXPECT_THROW(load(), std::logic_error);
    setenv("HOME", "", 1);
    try
    {
        load();
        FAIL() << "no exception";
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        EXPECT_STREQ(error.what(), "The environment variable HOME is not set ");
    }
}

// std::any_cast throws unless the stored type matches exactly, so a default written as a plain int
// or a string literal would fail here. The stored directory is "/tmp" without the closing slash
// that getStorageDirectory returns. A new setting in the table has to raise the count of 9.
TEST(ConfigurationTest, DefaultTableHoldsEachSettingsType)
{
    const auto& table = Configuration::configNameToDefaultValueMapping;
    ASSERT_EQ(table.size(), 9u);
    EXPECT_TRUE(std::any_cast<bool>(table.at(Configuration::CONFIG_CACHE_ON_NAME)));
    EXPECT_EQ(std::any_cast<READ_MODE>(table.at(Configuration::CONFIG_MODE_NAME)), READ_MODE::TEXT);
    EXPECT_EQ(std::any_cast<std::string>(table.at(Configuration::CONFIG_STORAGE_DIRECTORY_NAME)), "/tmp");
    EXPECT_EQ(std::any_cast<uint64_t>(table.at(Configuration::CONFIG_TAB_WIDTH_NAME)), 4u);
}

// The object is const and still changes its mode, as it does in overrideConfiguration, so code
// holding a const Configuration cannot take its values as fixed.
TEST(ConfigurationTest, ForceModeSwitches)
{
    HomeGuard home;
    const auto c = load();
    std::string name = "x";
    c.forceHexMode(name);
    EXPECT_TRUE(c.isHexMode());
    c.forceTextMode(name);
    EXPECT_FALSE(c.isHexMode());
}

// The unit comes back in upper case, and "B" stands in when there is none. The three failures have
// different types: no leading digits, a number beyond 64 bits, and an unknown unit, which gets the
// editor's own exception with the whole text in it.
TEST(LambdaSettingsTest, GetValueWithUnit)
{
    using Result = std::pair<uint64_t, std::string>;
    EXPECT_EQ(Lambda::getValueWithUnit("12"), (Result{12, "B"}));
    EXPECT_EQ(Lambda::getValueWithUnit("12mB"), (Result{12, "MB"}));
    EXPECT_EQ(Lambda::getValueWithUnit("7kb"), (Result{7, "KB"}));
    EXPECT_EQ(Lambda::getValueWithUnit("7m"), (Result{7, "M"}));
    EXPECT_EQ(Lambda::getValueWithUnit("7b"), (Result{7, "B"}));
    EXPECT_THROW(Lambda::getValueWithUnit("kb"), std::invalid_argument);
    EXPECT_THROW(Lambda::getValueWithUnit(""), std::invalid_argument);
    EXPECT_THROW(Lambda::getValueWithUnit("99999999999999999999"), std::out_of_range);
    try
    {
        Lambda::getValueWithUnit("12x");
        FAIL() << "no exception";
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        EXPECT_STREQ(error.what(), "Invalid value : 12x ");
    }
}

// Units are expected in the upper case that getValueWithUnit returns. A lower-case "kb" is not
// recognised and leaves the number as bytes, so 5 stays 5.
TEST(LambdaSettingsTest, ConvertToBytes)
{
    EXPECT_EQ(Lambda::convertToBytes(5, "KB"), 5120u);
    EXPECT_EQ(Lambda::convertToBytes(5, "M"), 5242880u);
    EXPECT_EQ(Lambda::convertToBytes(5, "MB"), 5242880u);
    EXPECT_EQ(Lambda::convertToBytes(5, "B"), 5u);
    EXPECT_EQ(Lambda::convertToBytes(5, "kb"), 5u);
    // A byte count beyond 64 bits is refused rather than wrapped.
    EXPECT_THROW(Lambda::convertToBytes(20000000000000ULL, "M"), std::out_of_range);
    // UINT64_MAX / 1024 is 18014398509481983. One more, times 1024, is exactly 2^64, the first
    // product that no longer fits; the next check takes the largest one that does.
    EXPECT_THROW(Lambda::convertToBytes(UINT64_MAX / 1024 + 1, "KB"), std::out_of_range);
    EXPECT_EQ(Lambda::convertToBytes(UINT64_MAX / 1024, "KB"), UINT64_MAX / 1024 * 1024);
}

// ---- command-line overrides

namespace
{
// Returns the message of whatever standard exception the override throws, or an empty text when it
// throws none. The configuration stays with the caller, who can look at its values after a failed
// override.
std::string overrideError(const Configuration& c)
{
    try
    {
        c.overrideConfiguration();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}
} // namespace

TEST(ConfigurationOverrideTest, SizesTakeTheCommandLineRules)
{
    struct Case
    {
        std::string argument;
        uint64_t relax;
        uint64_t cache;
        bool cacheOn;
    };
    // A size from 1 to 1023 bytes is raised to 1024 here, where the settings file would give the
    // default: --relax=1023 gives 1024 and --cache=100 gives 1024. Giving --cache also switches
    // the cache on.
    const Case cases[] = {
        {"--relax=1023", 1024, MiB, false}, {"--relax=1024", 1024, MiB, false}, {"--relax=1025", 1025, MiB, false},
        {"--relax=3M", 3 * MiB, MiB, false}, {"--relax=2kb", 2048, MiB, false},  {"--cache=100", MiB, 1024, true},
        {"--cache=2KB", MiB, 2048, true},      {"--relax=1024MB", 1024 * MiB, MiB, false},
        {"--cache=1073741824", MiB, 1024 * MiB, true},
    };
    for (const auto& [argument, relax, cache, cacheOn] : cases)
    {
        SCOPED_TRACE(argument);
        HomeGuard home;
        // The empty object makes the cache start switched off. With no file it would start on, and
        // the cacheOn column could not show what --cache does.
        home.writeSettings("{}");
        ParsedArguments arguments({"file", argument});
        ASSERT_EQ(arguments.parse(), 0);
        const auto c = load();
        c.overrideConfiguration();
        EXPECT_EQ(c.getMemoryBytesRelaxed(), relax);
        EXPECT_EQ(c.getCacheSize(), cache);
        EXPECT_EQ(c.isCacheOn(), cacheOn);
    }
}

TEST(ConfigurationOverrideTest, BadValuesAreReportedInStepOrder)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The checks run in a fixed order, whatever the order of the arguments: cache, relax, tab,
    // mode, with storage ahead of tab. So --tab=x --relax=abc reports abc. Texts the settings file
    // would replace by a default, such as 2GB or 0, are errors here. A product beyond 64 bits is
    // reported without the "above 1024MB" ending that the settings file gives it.
    const Case cases[] = {
        {{"--relax=0"}, "Invalid value : 0 "},
        {{"--relax=-1"}, "Invalid value : -1 "},
        {{"--relax="}, "Invalid value :  "},
        {{"--relax=2GB"}, "Invalid value : 2GB "},
        {{"--relax=20000000000000M"}, "Invalid value : 20000000000000M "},
        {{"--cache=99999999999999999999"}, "Invalid value : 99999999999999999999 "},
        {{"--relax=1099511627776"}, "Invalid value : 1099511627776 is above 1024MB "},
        {{"--relax=18446744073709551615"}, "Invalid value : 18446744073709551615 is above 1024MB "},
        {{"--cache=1099511627776"}, "Invalid value : 1099511627776 is above 1024MB "},
        {{"--cache=18446744073709551615"}, "Invalid value : 18446744073709551615 is above 1024MB "},
        {{"--cache=1025M"}, "Invalid value : 1025M is above 1024MB "},
        {{"--tab=0"}, "Invalid value : 0 "},
        {{"--tab=10000000"}, "Invalid value : 10000000 "},
        {{"--tab=1K"}, "Invalid value : 1K "},
        {{"--mode=HEX"}, "Invalid value : HEX "},
        {{"--mode="}, "Invalid value :  "},
        {{"--tab=x", "--relax=abc"}, "Invalid value : abc "},
        {{"--mode=x", "--tab=y"}, "Invalid value : y "},
        {{"--mode=x", "--cache=z", "--relax=w"}, "Invalid value : z "},
        {{"--storage=/no/such/dir/x", "--tab=x"}, "Path is invalid : /no/such/dir/x "},
        {{"--sessionId=../x"}, "Invalid value : ../x "},
    };
    for (const auto& [list, error] : cases)
    {
        SCOPED_TRACE(list.front());
        HomeGuard home;
        std::vector<std::string> all{"file"};
        all.insert(all.end(), list.begin(), list.end());
        ParsedArguments arguments(all);
        ASSERT_EQ(arguments.parse(), 0);
        const auto c = load();
        EXPECT_EQ(overrideError(c), error);
        EXPECT_EQ(c.getTabWidth(), 4u);
    }
}

TEST(ConfigurationOverrideTest, SessionIdMustBeAWindowId)
{
    // A valid id is exactly 32 lower-case hexadecimal digits. The list misses that by case, by one
    // character in length either way, and by a single wrong last character at the right length.
    const std::string bad[] = {"", "/", "../x", "..", std::string(32, 'A'), std::string(31, 'a'),
                               std::string(33, 'a'), std::string(31, 'a') + "/", std::string(31, 'a') + "g"};
    for (const auto& id : bad)
    {
        SCOPED_TRACE(id);
        HomeGuard home;
        ParsedArguments arguments({"file", "--sessionId=" + id});
        ASSERT_EQ(arguments.parse(), 0);
        const auto c = load();
        EXPECT_EQ(overrideError(c), "Invalid value : " + id + " ");
    }
    HomeGuard home;
    ParsedArguments arguments({"file", "--sessionId=0123456789abcdef0123456789abcdef"});
    ASSERT_EQ(arguments.parse(), 0);
    const auto c = load();
    EXPECT_EQ(overrideError(c), "");
    // The accepted id is read from the option parser through a static call, not from the
    // Configuration.
    EXPECT_EQ(ostrel::utils::ProgramOptionsParser::getExistingWindowUUID()->getString(),
              "0123456789abcdef0123456789abcdef");
}

TEST(ConfigurationOverrideTest, ModeTabForceAndStorage)
{
    struct Case
    {
        std::string json;
        std::vector<std::string> arguments;
        bool hex;
    };
    // An argument wins over the settings file in both directions, and without one the mode of the
    // file stays.
    const Case cases[] = {
        {R"({"mode": "hex"})", {}, true},
        {R"({"mode": "hex"})", {"--mode=text"}, false},
        {R"({"mode": "hex"})", {"--mode=hex"}, true},
        {"{}", {"--mode=hex"}, true},
        {"{}", {"--mode=text"}, false},
    };
    for (const auto& [json, list, hex] : cases)
    {
        SCOPED_TRACE(json);
        HomeGuard home;
        home.writeSettings(json);
        std::vector<std::string> all{"file"};
        all.insert(all.end(), list.begin(), list.end());
        ParsedArguments arguments(all);
        ASSERT_EQ(arguments.parse(), 0);
        const auto c = load();
        c.overrideConfiguration();
        EXPECT_EQ(c.isHexMode(), hex);
        EXPECT_FALSE(c.isForceLoadChanges());
    }

    HomeGuard home;
    home.writeSettings("{}");
    std::filesystem::create_directories(home.home.path + "/store");
    // No shell is involved, so the program itself has to replace "~" with the home directory and
    // resolve the "..". The folder is created beforehand because a path that does not exist is
    // refused.
    ParsedArguments arguments({"file", "--tab=16", "--force", "--storage=~/store/../store"});
    ASSERT_EQ(arguments.parse(), 0);
    const auto c = load();
    c.overrideConfiguration();
    EXPECT_EQ(c.getTabWidth(), 16u);
    EXPECT_TRUE(c.isForceLoadChanges());
    EXPECT_EQ(c.getStorageDirectory(), home.home.path + "/store/");
}

TEST(ConfigurationOverrideTest, StorageDotAndEmpty)
{
    HomeGuard home;
    {
        // The inner block ends this ParsedArguments before the next one is built, as both feed the
        // same parser state.
        ParsedArguments arguments({"file", "--storage=."});
        ASSERT_EQ(arguments.parse(), 0);
        const auto c = load();
        c.overrideConfiguration();
        EXPECT_EQ(c.getStorageDirectory(), std::filesystem::current_path().string() + "/");
    }
    ParsedArguments arguments({"file", "--storage="});
    ASSERT_EQ(arguments.parse(), 0);
    const auto c = load();
    c.overrideConfiguration();
    // An empty --storage gives the root directory, whereas an empty "storage" in the settings file
    // keeps "/tmp/".
    EXPECT_EQ(c.getStorageDirectory(), "/");
}

TEST(ConfigurationOverrideTest, StorageDirectoryMustBeOneTheChangeStoreCanUse)
{
    struct Case
    {
        std::string settings; // the settings file, empty for none
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string tooLong = "/tmp/" + std::string(5000, 'a');
    // The same checks apply to a folder from either source, though the message for a missing one
    // differs: the settings file gives the system's error text, the command line "Path is
    // invalid". The long path has 5005 characters, more than Linux allows.
    const Case cases[] = {
        {"", {"--storage=/dev/null"}, "Invalid value : /dev/null is not a directory "},
        {R"({"storage": "/dev/null"})", {}, "Invalid value : /dev/null is not a directory "},
        {R"({"storage": "/no/such/dir"})", {}, "Invalid value : /no/such/dir : No such file or directory "},
        {R"({"storage": ")" + tooLong + R"("})", {},
         "Invalid value : " + tooLong + " is too long for a storage directory "},
        {"", {"--storage=/tmp"}, ""},
    };
    for (const auto& [settings, list, error] : cases)
    {
        SCOPED_TRACE(settings + (list.empty() ? "" : list.front()));
        HomeGuard home;
        if (!settings.empty())
        {
            home.writeSettings(settings);
        }
        std::vector<std::string> all{"file"};
        all.insert(all.end(), list.begin(), list.end());
        ParsedArguments arguments(all);
        ASSERT_EQ(arguments.parse(), 0);
        // load() runs before overrideError enters its try block, so the message must come from
        // overrideConfiguration. Loading alone accepts an unusable folder from the settings file.
        EXPECT_EQ(overrideError(load()), error);
    }

    // A folder the user cannot write to (root writes everywhere, so the
    // check runs as another user).
    HomeGuard home;
    const std::string folder = home.home.path + "/readonly";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    // The other user needs the right to pass through the home directory. Without it the folder
    // could not be reached, and the test would fail for another reason than the missing write
    // permission.
    std::filesystem::permissions(home.home.path, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ParsedArguments arguments({"file", "--storage=" + folder});
    ASSERT_EQ(arguments.parse(), 0);
    // The arguments are parsed before the child starts, which inherits the result. The comparison
    // comes back as an exit status, 0 for a match, and the user is switched only when the test
    // runs as root.
    const int status = ostrel::test::runInChild(
        [&] {
            return overrideError(load()) ==
                           "Invalid value : " + folder + " is not a directory the user can write to "
                       ? 0
                       : 1;
        },
        ::geteuid() == 0);
    EXPECT_EQ(status, 0);
}
