/*
 * Checks the text and the base classes of the exception types. Constructor arguments of mixed
 * types are joined into one message, which what() must return unchanged whichever standard base
 * the exception is caught as. The file system types also carry an error code, and a copy must keep
 * its message after the first exception is gone.
 */
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace ostrel::utils::exception;

TEST(Exceptions, MessageJoinsArgumentsEachFollowedByOneBlank)
{
    struct Case
    {
        std::string built;
        std::string expected;
    };
    // The text is copied into a std::string here because what() points into a temporary exception
    // that doesn't outlive the table's setup. Blanks in an argument add to the one written after
    // it: 42, then " : ", then 7 gives two blanks on each side of the colon. A char32_t string is
    // read as code points here, so U+00E9 becomes the bytes C3 A9.
    const Case cases[] = {
        {OstrelInterruptedException("").what(), " "},
        {OstrelRuntimeException("").what(), " "},
        {OstrelCacheMissException("Changes", uint64_t{42}, " : ", uint64_t{7}, "not in cache").what(),
         "Changes 42  :  7 not in cache "},
        {OstrelRuntimeException("Cannot create dir :", std::string("/tmp/"), std::string("abc"), 13).what(),
         "Cannot create dir : /tmp/ abc 13 "},
        {OstrelRuntimeException("Could not delete file : ", std::string("/x")).what(), "Could not delete file :  /x "},
        {OstrelInvalidArgumentException(std::wstring(L"Not valid hex string")).what(), "Not valid hex string "},
        {OstrelInvalidArgumentException(L"Not valid hex string").what(), "Not valid hex string "},
        {OstrelInvalidArgumentException(std::u32string(U"caf\u00e9")).what(), "caf\xc3\xa9 "},
        {OstrelLogicalException("count", -3).what(), "count -3 "},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.built, c.expected);
    }
}

TEST(Exceptions, WhatIsSeenThroughEveryStandardBase)
{
    try
    {
        throw OstrelCacheMissException("Already dumped");
    }
    catch (const std::runtime_error& e)
    {
        // The trailing blank is part of the message, also when there is just one argument.
        EXPECT_STREQ(e.what(), "Already dumped ");
    }
    try
    {
        throw OstrelFileConcurrentlyModifiedException("a", std::string("b."), "c");
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "a b. c ");
    }
    try
    {
        throw OstrelMemoryException("Error writing to disk...");
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "Error writing to disk... ");
    }
}

TEST(Exceptions, FileSystemClassesCarryTheStreamErrorCode)
{
    // Never opened: the exception needs a stream to be built, not a file behind it.
    std::fstream stream;
    try
    {
        throw OstrelFileNotExistException(stream, "File :", std::string("/gone"), "don't exist");
    }
    catch (const std::filesystem::filesystem_error& e)
    {
        // The message must be the joined text alone, without the additions a standard library may
        // make to the what() of a filesystem_error.
        EXPECT_STREQ(e.what(), "File : /gone don't exist ");
        EXPECT_EQ(e.code().value(), 1);
        // Error categories are told apart by address, so the test compares pointers. Value 1 in
        // this category is std::io_errc::stream.
        EXPECT_EQ(&e.code().category(), &std::iostream_category());
    }
    try
    {
        throw OstrelPermissionsException(stream, "You don't have permissions to open :", std::string("/p"));
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "You don't have permissions to open : /p ");
    }
}

TEST(Exceptions, RethrowByValueKeepsTheMessage)
{
    try
    {
        try
        {
            throw OstrelFileConcurrentlyModifiedException("Can't load changes for window :", std::string("id."),
                                                          "Looks like file was modified after. Use --force.");
        }
        catch (OstrelFileConcurrentlyModifiedException& e)
        {
            // The copy needs a message of its own: the first exception is destroyed when this
            // handler is left, before the outer one reads the text.
            OstrelFileConcurrentlyModifiedException copy = e;
            throw copy;
        }
    }
    catch (const OstrelFileConcurrentlyModifiedException& e)
    {
        EXPECT_STREQ(e.what(),
                     "Can't load changes for window : id. Looks like file was modified after. Use --force. ");
    }
}

TEST(Exceptions, PointerArgumentIsWrittenAsHex)
{
    int dummy = 0;
    const std::string text = OstrelLogicalException("Could not clear window", static_cast<void*>(&dummy)).what();
    // The address changes from run to run, so only the start up to 0x and the closing blank can be
    // compared. A result of 0 from rfind at position 0 means the text begins with this prefix.
    EXPECT_EQ(text.rfind("Could not clear window 0x", 0), 0u) << text;
    EXPECT_EQ(text.back(), ' ');
}
