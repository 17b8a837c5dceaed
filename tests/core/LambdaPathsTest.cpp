/*
 * Checks how Lambda decodes bytes into characters and turns typed paths into absolute ones.
 * Decoding depends on a hex or text mode held outside the calls, so a HexModeGuard scopes each
 * change of it. The path tests need real directories: HomeGuard supplies a home, one test fills it
 * and moves into it, and a table then pairs each command line with the path it must give.
 */
#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"

#include "tests/core/SettingsTestSupport.h"

#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using ostrel::test::HomeGuard;
using ostrel::utils::Filesystem;
using ostrel::utils::FilesystemInterface;
using ostrel::utils::exception::OstrelInterruptedException;
using ostrel::utils::exception::OstrelInvalidArgumentException;
using ostrel::utils::helpers::Lambda;

using ostrel::test::HexModeGuard;

namespace
{
std::string byteString(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// Runs the test in another current directory and comes back afterwards.
class CurrentDirectoryGuard
{
public:
    explicit CurrentDirectoryGuard(const std::string& directory) : saved(std::filesystem::current_path())
    {
        // The initialiser has already stored the old directory, so this change must come after it.
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectoryGuard() { std::filesystem::current_path(saved); }

private:
    std::filesystem::path saved;
};

std::u32string wide(const std::string& text)
{
    return Lambda::mapStringToWideString(text);
}
} // namespace

TEST(LambdaPathsTest, CharToWcharDecodesTextAndBytes)
{
    using Result = std::pair<std::wstring, std::vector<uint32_t>>;
    // The result pairs the decoded characters with the byte offset where each begins: F0 9F 98 80
    // 7A gives 0x1F600 at 0 and 0x7A at 4. A lead byte whose sequence is broken or cut gives 0, a
    // byte that cannot begin a sequence gives 0xFFFFFFFF, and both advance by one byte, so E2 82
    // yields 0 at 0 and 0xFFFFFFFF at 1.
    struct Case
    {
        std::string input;
        bool hex;
        Result expected;
    };
    const Case cases[] = {
        {"", false, {L"", {}}},
        {byteString({0x61, 0xC3, 0xA9}), false, {{0x61, 0xE9}, {0, 1}}},
        {byteString({0x61, 0xC3, 0xA9}), true, {{0x61, 0xC3, 0xA9}, {0, 1, 2}}},
        {byteString({0xC3, 0x41}), false, {{0, 0x41}, {0, 1}}},
        {byteString({0x80}), false, {{static_cast<wchar_t>(0xFFFFFFFF)}, {0}}},
        {byteString({0xC0, 0xAF}), false, {{static_cast<wchar_t>(0xFFFFFFFF), static_cast<wchar_t>(0xFFFFFFFF)}, {0, 1}}},
        {byteString({0xF0, 0x9F, 0x98, 0x80, 0x7A}), false, {{0x1F600, 0x7A}, {0, 4}}},
        {byteString({0xE2, 0x82}), false, {{0, static_cast<wchar_t>(0xFFFFFFFF)}, {0, 1}}},
        {byteString({0xED, 0xA0, 0x80}), false, {{0, static_cast<wchar_t>(0xFFFFFFFF), static_cast<wchar_t>(0xFFFFFFFF)}, {0, 1, 2}}},
    };
    for (const auto& [input, hex, expected] : cases)
    {
        HexModeGuard guard(hex);
        EXPECT_EQ(Lambda::charToWchar(input), expected);
    }
}

TEST(LambdaPathsTest, CharToWcharStopsOnASignalFlag)
{
    using ostrel::utils::helpers::sigIntReceived;
    // Both checks below are non-fatal, so the reset to 0 still runs when one fails; a flag left at
    // 1 would interrupt later tests in this process.
    sigIntReceived = 1;
    EXPECT_NO_THROW(Lambda::charToWchar(""));
    EXPECT_THROW(Lambda::charToWchar("a"), OstrelInterruptedException);
    sigIntReceived = 0;
}

TEST(LambdaPathsTest, MapStringToWideString)
{
    // A valid sequence is packed with its first byte lowest, C3 A9 becoming 0xA9C3, while C3 41 is
    // no valid pair and stays two characters.
    EXPECT_EQ(Lambda::mapStringToWideString(byteString({0xC3, 0x41})), (std::u32string{0xC3, 0x41}));
    EXPECT_EQ(Lambda::mapStringToWideString(byteString({0xC3, 0xA9})), (std::u32string{0xA9C3}));
    EXPECT_EQ(Lambda::mapStringToWideString(""), U"");
    HexModeGuard guard(true);
    EXPECT_EQ(Lambda::mapStringToWideString(byteString({0xC3, 0xA9})), (std::u32string{0xC3, 0xA9}));
}

TEST(LambdaPathsTest, ConvertStrigifiedHexToHex)
{
    EXPECT_EQ(Lambda::convertStrigifiedHexToHex(U"0x1f"), (std::u32string{0x1F}));
    // Digits pair up from the left, so an odd last digit stands alone: 1F2 gives 0x1F and 0x02.
    EXPECT_EQ(Lambda::convertStrigifiedHexToHex(U"1F2"), (std::u32string{0x1F, 0x02}));
    EXPECT_EQ(Lambda::convertStrigifiedHexToHex(U"aBcD"), (std::u32string{0xAB, 0xCD}));
    EXPECT_EQ(Lambda::convertStrigifiedHexToHex(U"0X"), U"");
    EXPECT_EQ(Lambda::convertStrigifiedHexToHex(U""), U"");
    for (const std::u32string bad : {U"G1", U"A0X1", U"1 2", U"0x0x"})
    {
        try
        {
            Lambda::convertStrigifiedHexToHex(bad);
            ADD_FAILURE() << "no exception";
        }
        catch (const OstrelInvalidArgumentException& error)
        {
            EXPECT_STREQ(error.what(), "Not valid hex string ");
        }
    }
}

TEST(LambdaPathsTest, GetAbsolutePathOfTypedCommandLines)
{
    HomeGuard home;
    std::filesystem::create_directories(home.home.path + "/a");
    std::filesystem::create_directories(home.home.path + "/work/my file");
    // Both spellings exist, so collapsing the two blanks would find the wrong directory and fail
    // the comparison.
    std::filesystem::create_directories(home.home.path + "/work/my  file");
    std::filesystem::create_directories(home.home.path + "/work/a");
    std::filesystem::create_directories(home.home.path + "/t");
    std::ofstream(home.home.path + "/t/notes.txt") << "x";

    // Declared after home and so destroyed before it: the process leaves this directory before
    // home's destructor runs.
    CurrentDirectoryGuard inWork(home.home.path + "/work");
    const std::string work = home.home.path + "/work";
    auto fs = std::make_shared<Filesystem>();

    struct Case
    {
        std::string reference;
        std::u32string typed;
        std::string expected;
    };
    // An empty command line falls back to the reference, while a bare w means the current
    // directory. The row ending in /t/ takes the last part of its reference, so docs/notes.txt
    // becomes notes.txt inside t.
    const Case cases[] = {
        {"a", U"", work + "/a"},
        {"x", U"w ./a", work + "/a"},
        {"x", U"w a", work + "/a"},
        {"x", U"w ../a", home.home.path + "/a"},
        {"x", U"w ~/a", home.home.path + "/a"},
        {"x", U"w ~", home.home.path},
        {"docs/notes.txt", U"w " + wide(home.home.path) + U"/t/", home.home.path + "/t/notes.txt"},
        // The path as typed: its own blanks stay, those around it go.
        {"x", U"w my  file", work + "/my  file"},
        {"x", U"w   my file  ", work + "/my file"},
        {"x", U"w \t~/a\t", home.home.path + "/a"},
        {"a", U"w", work},
    };
    for (const auto& [reference, typed, expected] : cases)
    {
        SCOPED_TRACE(reference + " / " + expected);
        EXPECT_EQ(Lambda::getAbsolutePath(reference, typed, fs), expected);
    }
    EXPECT_THROW(Lambda::getAbsolutePath("x", U"w nothing-here", fs), ostrel::utils::exception::OstrelRuntimeException);
}

TEST(LambdaPathsTest, FixPath)
{
    HomeGuard home;
    const std::u32string h = wide(home.home.path);
    struct Case
    {
        std::u32string path;
        std::u32string expected;
    };
    // A plain relative path gains ./ in front, a lone ~ or a leading ~/ becomes the home path, and
    // a final .. gains a slash. The name ~x is left as typed.
    const Case cases[] = {
        {U"", U"./"},       {U"x", U"./x"},          {U".", U"."},         {U"/", U"/"},
        {U"~", h + U"/"},   {U"~/", h + U"/"},       {U"~/src", h + U"/src"}, {U"x/..", U"x/../"},
        {U"..", U"../"},    {U"../x", U"../x"},      {U"/usr", U"/usr"},   {U"src/a", U"./src/a"},
        {U"~x", U"~x"},
    };
    for (const auto& [path, expected] : cases)
    {
        EXPECT_EQ(Lambda::fixPath(path), expected);
    }
}
