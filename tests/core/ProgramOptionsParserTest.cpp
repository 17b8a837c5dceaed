/*
 * Checks command line parsing in its two stages. The fixture's parse() feeds an argument list to
 * ParsedArguments and returns the result code with whatever went to stdout and stderr. The static
 * getters of ProgramOptionsParser then read the options of that latest parse, and it is they that
 * refuse a bad value, by throwing. A test therefore parses first, expects 0 even for a malformed
 * value, and only then calls the getter.
 */
#include "core/Exceptions.h"
#include "core/ProgramOptionsParser.h"

#include "tests/core/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ostrel::test::ParsedArguments;
using ostrel::utils::ProgramOptionsParser;
using ostrel::utils::exception::OstrelInvalidArgumentException;
using Value = std::pair<uint64_t, std::string>;

namespace
{
// Compared byte for byte, both with the output of a parse that stops and with that of showHelp(),
// so a change to the help text must be repeated here.
const std::string USAGE = "Usage: ostrel [file] [--mode=[hex/text]] [--force]\n"
                          "               [--relax=[num]] [--storage=[text]]\n"
                          "               [--tab=[num]] [--sessionId=[text]]\n"
                          "Sizes (--relax, --cache): at most 1024MB\n";

struct Outcome
{
    int result;
    std::string out;
    std::string err;
};

class ProgramOptionsParserTest : public testing::Test
{
protected:
    Outcome parse(std::vector<std::string> arguments)
    {
        // The old table is cleared before the new arguments fill it.
        holder.reset();
        // Assignment alone would construct the new object while the old one was still alive and
        // destroy the old one last, after the new arguments were in place.
        holder = std::make_unique<ParsedArguments>(std::move(arguments));
        // Capturing starts after construction, so the strings hold just what parse() prints. Each
        // capture has to be collected before the next one on the same stream may start.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = holder->parse();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {result, out, err};
    }

    std::unique_ptr<ParsedArguments> holder;
};

// Returns the exception text, or a marker no expected message equals, so a call that fails to
// throw shows up as a plain mismatch. Exceptions of other types pass through and fail the test.
std::string invalidMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        return error.what();
    }
    return "(no exception)";
}
} // namespace

TEST_F(ProgramOptionsParserTest, StopsOrGoesOnAsTheArgumentsSay)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int result;
        std::string out;
        std::string err;
    };
    // Help and version count only as the sole argument. In first place with options behind them
    // they are not checked as options and parsing goes on with 0; in a later place --help is
    // illegal. Names are case-sensitive and just the first illegal argument is reported, so
    // --Tab=3 hides --bad. Control bytes are escaped in the message, and --cache, unlike --force,
    // needs a value.
    const Case cases[] = {
        {{}, -1, USAGE, ""},
        {{"--help"}, -1, USAGE, ""},
        {{"--version"}, -1, "Ostrel V 1.0\n", ""},
        {{"file"}, 0, "", ""},
        {{"--help", "--force"}, 0, "", ""},
        {{"--version", "--tab=2"}, 0, "", ""},
        {{"file", "--cache"}, -1, "", "Illegal option : --cache\n"},
        {{"file", "--foo=1"}, -1, "", "Illegal option : --foo=1\n"},
        {{"file", "extra", "--tab=3"}, -1, "", "Illegal option : extra\n"},
        {{"file", "ev\x1b[31mil"}, -1, "", "Illegal option : ev\\x1b[31mil\n"},
        {{"file", "--help"}, -1, "", "Illegal option : --help\n"},
        {{"file", "--tab=3", "--Tab=3", "--bad"}, -1, "", "Illegal option : --Tab=3\n"},
        {{"file", "--force", "--mode=hex", "--relax=2KB"}, 0, "", ""},
    };
    for (const auto& [arguments, result, out, err] : cases)
    {
        // The first row has no arguments, and front() on an empty vector is undefined.
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
        const auto outcome = parse(arguments);
        EXPECT_EQ(outcome.result, result);
        EXPECT_EQ(outcome.out, out);
        EXPECT_EQ(outcome.err, err);
    }
}

TEST_F(ProgramOptionsParserTest, LastValueWinsAndValuesMayHoldEquals)
{
    ASSERT_EQ(parse({"file", "--tab=4", "--tab=8", "--storage=/a=b"}).result, 0);
    // The getter's optional compares directly with a plain Value and an empty one is unequal, so
    // no separate presence check is needed. The parentheses keep the comma from splitting the
    // macro's arguments.
    EXPECT_EQ(ProgramOptionsParser::getTab(), (Value{8, ""}));
    EXPECT_EQ(ProgramOptionsParser::getStorage(), "/a=b");
    EXPECT_FALSE(ProgramOptionsParser::getRelax());
    EXPECT_FALSE(ProgramOptionsParser::getCache());
    EXPECT_FALSE(ProgramOptionsParser::isHex());
    EXPECT_FALSE(ProgramOptionsParser::getExistingWindowUUID());
    EXPECT_FALSE(ProgramOptionsParser::getLocale());
    EXPECT_FALSE(ProgramOptionsParser::getLogSize());
    EXPECT_FALSE(ProgramOptionsParser::isForceLoadChanges());
    EXPECT_EQ(ProgramOptionsParser::getCommandLineOptions().size(), 7u);
}

TEST_F(ProgramOptionsParserTest, ForceAloneOrWithAnyValue)
{
    ASSERT_EQ(parse({"file", "--force"}).result, 0);
    EXPECT_TRUE(ProgramOptionsParser::isForceLoadChanges());
    // Only the presence of the option counts: even =no switches it on. The parse after this one
    // shows that the setting does not outlive its arguments.
    ASSERT_EQ(parse({"file", "--force=no"}).result, 0);
    EXPECT_TRUE(ProgramOptionsParser::isForceLoadChanges());
    ASSERT_EQ(parse({"file"}).result, 0);
    EXPECT_FALSE(ProgramOptionsParser::isForceLoadChanges());
}

TEST_F(ProgramOptionsParserTest, EmptyValuesAreGivenButChecked)
{
    ASSERT_EQ(parse({"file", "--storage=", "--mode="}).result, 0);
    EXPECT_EQ(ProgramOptionsParser::getStorage(), "");
    EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::isHex(); }), "Invalid value :  ");
}

TEST_F(ProgramOptionsParserTest, ModeValues)
{
    ASSERT_EQ(parse({"file", "--mode=hex"}).result, 0);
    EXPECT_EQ(ProgramOptionsParser::isHex(), true);
    ASSERT_EQ(parse({"file", "--mode=text"}).result, 0);
    EXPECT_EQ(ProgramOptionsParser::isHex(), false);
    ASSERT_EQ(parse({"file", "--mode=HEX"}).result, 0);
    EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::isHex(); }), "Invalid value : HEX ");
}

TEST_F(ProgramOptionsParserTest, TabAndRelaxValues)
{
    struct Case
    {
        std::string text;
        std::optional<Value> tab;   // empty: "Invalid value : <text>"
        std::optional<Value> relax; // empty: "Invalid value : <text>"
    };
    // A tab width runs from 1 to 64 and has no unit. Sizes without a unit count as bytes, and
    // units are upper-cased in the result, 2kb giving 2 and KB. The row 20000000000000M times
    // 1048576 is about 2.1e19, beyond the 64-bit maximum of about 1.8e19, and gets the plain
    // message instead of the one naming the limit.
    const Case cases[] = {
        {"8", Value{8, ""}, Value{8, "B"}},
        {"+8", Value{8, ""}, std::nullopt},
        {"08", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"x", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"10", Value{10, ""}, Value{10, "B"}},
        {"1M", std::nullopt, Value{1, "M"}},
        {"KB", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        // A tab width is a plain count no wider than 64: text after the
        // digits is not dropped, and a huge width is refused, not drawn.
        {"64", Value{64, ""}, Value{64, "B"}},
        {"65", std::nullopt, Value{65, "B"}},
        {"8x", std::nullopt, std::nullopt},
        {"2kb", std::nullopt, Value{2, "KB"}},
        {"1K", std::nullopt, std::nullopt},
        {"1e9", std::nullopt, std::nullopt},
        {"2GB", std::nullopt, std::nullopt},
        {"10000000", std::nullopt, Value{10000000, "B"}},
        {"1073741824", std::nullopt, Value{1073741824, "B"}},
        {"1024MB", std::nullopt, Value{1024, "MB"}},
        {"20000000000000M", std::nullopt, std::nullopt},
    };
    for (const auto& [text, tab, relax] : cases)
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse({"file", "--tab=" + text, "--relax=" + text, "--cache=" + text}).result, 0);
        const std::string invalid = "Invalid value : " + text + " ";
        if (tab)
        {
            EXPECT_EQ(ProgramOptionsParser::getTab(), tab);
        }
        else
        {
            EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getTab(); }), invalid);
        }
        if (relax)
        {
            EXPECT_EQ(ProgramOptionsParser::getRelax(), relax);
            EXPECT_EQ(ProgramOptionsParser::getCache(), relax);
        }
        else
        {
            EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getRelax(); }), invalid);
            EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getCache(); }), invalid);
        }
    }
}

// Chunk and cache sizes the editor could not hold are refused, naming the
// limit.
TEST_F(ProgramOptionsParserTest, RelaxAndCacheAboveTheLimitAreRefused)
{
    // 1024MB is 1073741824 bytes, so the last text is one byte too many. The second is the largest
    // 64-bit number: it can still be read, and therefore gets the message with the limit.
    for (const std::string text : {"1099511627776", "18446744073709551615", "1025M", "1073741825"})
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse({"file", "--relax=" + text, "--cache=" + text}).result, 0);
        const std::string refused = "Invalid value : " + text + " is above 1024MB ";
        EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getRelax(); }), refused);
        EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getCache(); }), refused);
    }
}

TEST_F(ProgramOptionsParserTest, SessionIdAcceptsOnlyWindowIds)
{
    // An id is 32 lowercase hex digits; the same digits in upper case, a shorter run or a piece of
    // a path are refused.
    const std::string id = "00ff00ff00ff00ff00ff00ff00ff00ff";
    ASSERT_EQ(parse({"file", "--sessionId=" + id}).result, 0);
    EXPECT_EQ(ProgramOptionsParser::getExistingWindowUUID()->getString(), id);
    for (const std::string bad : {"", "../x", "/", "00FF00FF00FF00FF00FF00FF00FF00FF", "00ff"})
    {
        SCOPED_TRACE(bad);
        ASSERT_EQ(parse({"file", "--sessionId=" + bad}).result, 0);
        EXPECT_EQ(invalidMessage([] { ProgramOptionsParser::getExistingWindowUUID(); }),
                  "Invalid value : " + bad + " ");
    }
}

TEST_F(ProgramOptionsParserTest, ShowHelpPrintsTheUsage)
{
    testing::internal::CaptureStdout();
    ProgramOptionsParser::showHelp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), USAGE);
}
