/*
 * Pins the text constants in Strings to exact values, so an edit to a file-name part, a message or
 * a heading shows up as a failed test. File-name parts compare as plain byte strings, while
 * messages, headings and search labels are UTF-32 strings with one unit per character.
 * Conversion::squeezeu32String turns such a string back into UTF-8 bytes; the message test uses it
 * for readable failure output, and the arrow test uses it to check how a non-ASCII character is
 * stored.
 */
#include "core/Conversion.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

using ostrel::utils::datatypes::Strings;
using ostrel::utils::helpers::Conversion;

TEST(StringsTest, FileNameParts)
{
    // The expected literals are written out here on purpose and not built from other constants,
    // because a comparison of two derived values would still pass after both had changed together.
    EXPECT_EQ(Strings::CURR_DIRECTORY, "./");
    EXPECT_EQ(Strings::UNDO_STACK_NAME, "us");
    EXPECT_EQ(Strings::STORAGE_EXTENSION, ".oxl");
    EXPECT_EQ(Strings::TEMP_FILE_SUFFIX, ".tmp");
    // This name and the next one end in the same ".oxl" as STORAGE_EXTENSION. A change to that
    // extension has to be made in all three constants, or these checks no longer agree with each
    // other.
    EXPECT_EQ(Strings::COLORS_FILE_NAME, "_c.oxl");
    EXPECT_EQ(Strings::DELETIONS_FILE_NAME, "_d.oxl");
    // None of these three prefixes is the beginning of another, so a text that starts with one of
    // them can't be mistaken for one that starts with either of the others.
    EXPECT_EQ(Strings::INITIAL_SEARCH_TO_CURSOR, "1_IS_");
    EXPECT_EQ(Strings::INITIAL_SEARCH_FROM_CURSOR, "2_IS_");
    EXPECT_EQ(Strings::SECONDARY_SEARCH, "SS_");
}

TEST(StringsTest, MessagesLetterForLetter)
{
    // Each row holds the address of a constant and a separately typed copy of its text.
    // Punctuation counts too: "Not found" has no dots while "Nothing was found..." has three. A
    // new message is covered only once a row is added here.
    const std::vector<std::pair<const std::u32string*, std::u32string>> cases = {
        {&Strings::BYTE_DOES_NOT_EXIST, U"Byte does not exist..."},
        {&Strings::CACHE_STASHED, U"Changes stashed"},
        {&Strings::CACHE_NOTHING_TO_STASH, U"Nothing to stash..."},
        {&Strings::CACHE_TURNED_OFF, U"Cache is turned off..."},
        {&Strings::DROPPPED_ALL_BREAKPOINTS, U"Dropped all breakpoints"},
        {&Strings::DISK_NO_SPACE_LEFT, U"Not enough disk space..."},
        {&Strings::FILE_CONTENT_CHANGED, U"File was modified!"},
        {&Strings::KEY_NOT_RUN_FILE_MODIFIED, U"File was modified! The key did not run"},
        {&Strings::FILE_DELETED_DURING_SAVING, U"Fail, source file deleted during saving..."},
        {&Strings::FILE_IS_FOLDER, U"File is folder..."},
        {&Strings::FILE_DOES_NOT_EXIST, U"File does not exist..."},
        {&Strings::FOLDER_DOES_NOT_EXIST, U"Folder does not exist..."},
        {&Strings::FOLDER_NO_PERMISSIONS_TO_WRITE, U"No permissions to write to that folder..."},
        {&Strings::INVALID_REGEX, U"Invalid regex..."},
        {&Strings::LINE_DOES_NOT_EXIST, U"Line does not exist..."},
        {&Strings::NO_CHANGES_MADE, U"No changes"},
        {&Strings::NOT_ENOUGH_ARGUMENTS, U"Not enough arguments"},
        {&Strings::NOT_ENOUGH_OR_WRONG_ARGUMENTS, U"Not enough or wrong arguments"},
        {&Strings::NOT_FOUND, U"Not found"},
        {&Strings::REMOVE_UNTIL_SINGLE_CHARACTER_ALLOWED, U"Only single character allowed..."},
        {&Strings::TERMINAL_NOT_SUPPORT_COLORS, U"Colors are not supported..."},
        {&Strings::UNRECOGNIZED_COMMAND, U"Unrecognized command..."},
        {&Strings::UNSUPPORTED_COLOR, U"Unsupported color"},
        {&Strings::ADDED_BREAKPOINT, U"Added breakpoint"},
        {&Strings::BYTES, U"BYTES"},
        {&Strings::EMPTY_STRING, U""},
        {&Strings::FILE_ALREADY_EXIST, U"File already exist. Override? y/n"},
        {&Strings::FILE_NO_LONGER_AVAILABLE, U"File no longer available"},
        {&Strings::FILE_WAS_MODIFIED, U"File was concurrently modified. Override? y/n"},
        {&Strings::INTERRUPTED, U"Interrupted"},
        {&Strings::INVALID_HEX_STRING, U"Invalid hex string"},
        {&Strings::INVALID_REPLACE_STRING, U"Invalid replace string"},
        {&Strings::NO_BREAKPOINTS_SET, U"No breakpoints set..."},
        {&Strings::NOTHING_TO_PASTE, U"Nothing to paste"},
        {&Strings::NOTHING_TO_UNDO, U"Nothing to undo"},
        {&Strings::NOTHING_TO_REDO, U"Nothing to redo"},
        {&Strings::NOT_ENOUGH_PERMISSIONS, U"Not enough permissions"},
        {&Strings::COPIED_LINE, U"Copied line"},
        {&Strings::CUT_LINE, U"Cut line"},
        {&Strings::COPIED_TEXT, U"Copied text"},
        {&Strings::CUT_TEXT, U"Cut text"},
        {&Strings::HIGHLIGHTED_LINE, U"Highlighted line"},
        {&Strings::SAVE_SUCCESS, U"Saved successful"},
        {&Strings::WINDOW_SWITCH_THE_ONLY_WINDOW, U"This is the only window"},
        {&Strings::UNKNOWN_PROBLEM, U"Unknown problem occured"},
        {&Strings::WORKING_STRING, U"Working..."},
        {&Strings::BROWSE_SEARCH_MODE, U"-- SEARCH MODE --"},
        {&Strings::BROWSE_SEARCH_DOWN_MODE, U"-- SEARCH DOWN MODE --"},
        {&Strings::BROWSE_SEARCH_UP_MODE, U"-- SEARCH UP MODE --"},
        {&Strings::READ_MODE, U"-- READ_MODE --"},
        {&Strings::WRITE_MODE, U"-- WRITE_MODE --"},
        {&Strings::SAVING, U"Saving"},
        {&Strings::SAVE_INTERRUPTED, U"Interrupted. Remove partially saved file? y/n"},
        {&Strings::NOTHING_WAS_FOUND, U"Nothing was found..."},
    };
    for (const auto& [constant, text] : cases)
    {
        // The expected text is appended as UTF-8 bytes because it names the failing row; all rows
        // share this one line, so the line number alone would not tell them apart.
        EXPECT_EQ(*constant, text) << Conversion::squeezeu32String(text);
    }
}

TEST(StringsTest, PaddedHeadingsHaveFixedWidths)
{
    // The padding is part of the constant: six spaces in front, then the word, then enough spaces
    // to fill the column. EDIT and MOVE give 6 + 4 + 11 = 21 units, and REMOVE gets two spaces
    // fewer at the end, 6 + 6 + 9 = 21.
    EXPECT_EQ(Strings::EDIT_STRING, std::u32string(6, U' ') + U"EDIT" + std::u32string(11, U' '));
    EXPECT_EQ(Strings::MOVE_STRING, std::u32string(6, U' ') + U"MOVE" + std::u32string(11, U' '));
    EXPECT_EQ(Strings::REMOVE_STRING, std::u32string(6, U' ') + U"REMOVE" + std::u32string(9, U' '));
    EXPECT_EQ(Strings::OTHERS_STRING, std::u32string(6, U' ') + U"OTHER" + std::u32string(9, U' '));
    EXPECT_EQ(Strings::EDIT_STRING.size(), 21u);
    EXPECT_EQ(Strings::MOVE_STRING.size(), 21u);
    EXPECT_EQ(Strings::REMOVE_STRING.size(), 21u);
    // Six spaces, the five letters of OTHER and nine spaces make 20 units, so this heading has its
    // own width and can't share the check for 21.
    EXPECT_EQ(Strings::OTHERS_STRING.size(), 20u);
}

TEST(StringsTest, SearchingArrowsArePackedUtf8)
{
    // Ten units for "Searching " with its trailing space, plus a single unit for the arrow. ASSERT
    // ends the test on a wrong size, since the checks below rely on the arrow being exactly the
    // unit at index 10.
    ASSERT_EQ(Strings::SEARCHING_DOWN.size(), 11u);
    ASSERT_EQ(Strings::SEARCHING_UP.size(), 11u);
    EXPECT_EQ(Strings::SEARCHING_DOWN.substr(0, 10), U"Searching ");
    EXPECT_EQ(Strings::SEARCHING_UP.substr(0, 10), U"Searching ");
    // The down arrow U+2193 is E2 86 93 in UTF-8, and these three bytes share one unit,
    // 0x009386E2, with the first byte lowest. Squeezing must write three bytes and leave out the
    // zero fourth one. The up arrow differs only in its last byte, 91.
    EXPECT_EQ(Conversion::squeezeu32String(Strings::SEARCHING_DOWN), "Searching \xE2\x86\x93");
    EXPECT_EQ(Conversion::squeezeu32String(Strings::SEARCHING_UP), "Searching \xE2\x86\x91");
}
