/*
 * Holds constants only, in two kinds: file-name parts are byte strings, while messages are strings
 * of 32-bit units that carry the UTF-8 bytes of one character each, first byte lowest.
 * StashManifest both recognises record names and finds its list by the name parts, so changing one
 * of those makes stashes already on disk unreadable. Some messages are fragments that are joined
 * with a name or a reason, and their blanks and punctuation at the joint are part of the text.
 */
#pragma once

#include <string>

namespace ostrel::utils::datatypes
{
// Fixed parts of change-store file names and every short message the editor
// shows. Messages are strings of packed characters (plain ASCII here, so
// each unit equals its character code, except the two arrows below).
// The constants are inline so that they are initialised before any static
// object of a file that includes this header uses them.
class Strings
{
public:
    // There is nothing to instantiate: each member is static and reached through the class name.
    Strings() = delete;

    // ---- file-name parts
    static inline const std::string CURR_DIRECTORY = "./";
    static inline const std::string UNDO_STACK_NAME = "us";
    // parseRecordName cuts this off by its length and wants a plain decimal number before it, as
    // in "4096.oxl". The list's own name ends in it too, but "_m" is no number, so the list can
    // never name itself as a record.
    static inline const std::string STORAGE_EXTENSION = ".oxl";
    // A name that ends in this is not a record name: "0.oxl.tmp" does not end in the storage
    // extension and is refused by parseRecordName.
    static inline const std::string TEMP_FILE_SUFFIX = ".tmp";
    // The leading underscore keeps this and the deletions name apart from the runs, which start
    // with a digit, and from the "s" of a generation prefix. Both are compared whole, before the
    // test for a number.
    static inline const std::string COLORS_FILE_NAME = "_c.oxl";
    static inline const std::string DELETIONS_FILE_NAME = "_d.oxl";
    // The list of a stash's records, written last; see StashManifest.
    static inline const std::string MANIFEST_FILE_NAME = "_m.oxl";
    // Neither this nor the two names below can begin a record name of a stash: in "1_IS_0.oxl" the
    // part before the extension is not a pure number, and the capital S of "SS_" is not the
    // lower-case generation prefix. None of the three is the start of another, so a prefix test
    // tells them apart.
    static inline const std::string INITIAL_SEARCH_TO_CURSOR = "1_IS_";
    static inline const std::string INITIAL_SEARCH_FROM_CURSOR = "2_IS_";
    static inline const std::string SECONDARY_SEARCH = "SS_";

    // ---- messages
    static inline const std::u32string BYTE_DOES_NOT_EXIST = U"Byte does not exist...";
    // Plain ASCII units like these are below 0x80, so flatterUtf8String turns each into exactly
    // one byte.
    static inline const std::u32string CACHE_STASHED = U"Changes stashed";
    static inline const std::u32string CACHE_NOTHING_TO_STASH = U"Nothing to stash...";
    static inline const std::u32string CACHE_TURNED_OFF = U"Cache is turned off...";
    static inline const std::u32string DROPPPED_ALL_BREAKPOINTS = U"Dropped all breakpoints";
    static inline const std::u32string DISK_NO_SPACE_LEFT = U"Not enough disk space...";
    static inline const std::u32string FILE_CONTENT_CHANGED = U"File was modified!";
    // Starts with the same words as FILE_CONTENT_CHANGED but adds that the key had no effect,
    // which the shorter text leaves open.
    static inline const std::u32string KEY_NOT_RUN_FILE_MODIFIED = U"File was modified! The key did not run";
    // Kept apart from the next message because the user's situation differs: here the source is
    // gone, there it still exists with other content.
    static inline const std::u32string FILE_DELETED_DURING_SAVING = U"Fail, source file deleted during saving...";
    static inline const std::u32string FILE_CHANGED_DURING_SAVING = U"Fail, file changed during saving...";
    // A save refuses to replace what is not a file.
    static inline const std::u32string CANNOT_OVERRIDE_CHARACTER_DEVICE = U"Cannot override a character device...";
    static inline const std::u32string CANNOT_OVERRIDE_BLOCK_DEVICE = U"Cannot override a block device...";
    static inline const std::u32string CANNOT_OVERRIDE_FIFO = U"Cannot override a FIFO...";
    static inline const std::u32string CANNOT_OVERRIDE_SOCKET = U"Cannot override a socket...";
    static inline const std::u32string FILE_IS_FOLDER = U"File is folder...";
    static inline const std::u32string FILE_DOES_NOT_EXIST = U"File does not exist...";
    static inline const std::u32string FOLDER_DOES_NOT_EXIST = U"Folder does not exist...";
    static inline const std::u32string FOLDER_NO_PERMISSIONS_TO_WRITE = U"No permissions to write to that folder...";
    static inline const std::u32string INVALID_REGEX = U"Invalid regex...";
    static inline const std::u32string LINE_DOES_NOT_EXIST = U"Line does not exist...";
    static inline const std::u32string NO_CHANGES_MADE = U"No changes";
    static inline const std::u32string NOT_ENOUGH_ARGUMENTS = U"Not enough arguments";
    // Covers wrong arguments too, where NOT_ENOUGH_ARGUMENTS speaks only of missing ones.
    static inline const std::u32string NOT_ENOUGH_OR_WRONG_ARGUMENTS = U"Not enough or wrong arguments";
    static inline const std::u32string NOT_FOUND = U"Not found";
    // Unlike INVALID_REGEX this does not call the pattern malformed: the cost depends on the text,
    // so the same pattern may work on another one.
    static inline const std::u32string PATTERN_TOO_COSTLY = U"The pattern is too costly on this text";
    // Followed by a blank and what made the search fail.
    static inline const std::u32string SEARCH_FAILED = U"Search failed:";
    static inline const std::u32string REMOVE_UNTIL_SINGLE_CHARACTER_ALLOWED = U"Only single character allowed...";
    static inline const std::u32string TERMINAL_NOT_SUPPORT_COLORS = U"Colors are not supported...";
    static inline const std::u32string UNRECOGNIZED_COMMAND = U"Unrecognized command...";
    static inline const std::u32string UNSUPPORTED_COLOR = U"Unsupported color";
    static inline const std::u32string ADDED_BREAKPOINT = U"Added breakpoint";
    static inline const std::u32string BYTES = U"BYTES";
    static inline const std::u32string EMPTY_STRING = U"";
    // The texts that end in "y/n" are questions and need an answer, unlike the plain notices
    // around them.
    static inline const std::u32string FILE_ALREADY_EXIST = U"File already exist. Override? y/n";
    static inline const std::u32string FILE_NO_LONGER_AVAILABLE = U"File no longer available";
    static inline const std::u32string FILE_WAS_MODIFIED = U"File was concurrently modified. Override? y/n";
    static inline const std::u32string FILE_READ_ONLY = U"File is read-only. Override? y/n";
    static inline const std::u32string INTERRUPTED = U"Interrupted";
    static inline const std::u32string INVALID_HEX_STRING = U"Invalid hex string";
    static inline const std::u32string INVALID_REPLACE_STRING = U"Invalid replace string";
    static inline const std::u32string NO_BREAKPOINTS_SET = U"No breakpoints set...";
    static inline const std::u32string NOTHING_TO_PASTE = U"Nothing to paste";
    // Tells the user that the pasted text is gone and has to be pasted again in write mode.
    static inline const std::u32string PASTE_ONLY_IN_WRITE_MODE = U"Paste dropped: paste in write mode...";
    // Names the key in its text, as WAITING_FOR_SAVE_END does; both have to follow if another key
    // takes over that role.
    static inline const std::u32string PASTE_NOT_ENDED = U"Paste not ended: ctrl+c drops it";
    static inline const std::u32string NOTHING_TO_UNDO = U"Nothing to undo";
    static inline const std::u32string NOTHING_TO_REDO = U"Nothing to redo";
    static inline const std::u32string NOT_ENOUGH_PERMISSIONS = U"Not enough permissions";
    // This and the next three form two pairs, line and text, each with a copied and a cut form, so
    // the message shows whether the source was left in place.
    static inline const std::u32string COPIED_LINE = U"Copied line";
    static inline const std::u32string CUT_LINE = U"Cut line";
    static inline const std::u32string COPIED_TEXT = U"Copied text";
    static inline const std::u32string CUT_TEXT = U"Cut text";
    static inline const std::u32string HIGHLIGHTED_LINE = U"Highlighted line";
    // Makes no reservation; SAVED_UNCONFIRMED is the text for a file that was written but whose
    // arrival on disk could not be confirmed.
    static inline const std::u32string SAVE_SUCCESS = U"Saved successful";
    // Followed by the reason.
    static inline const std::u32string SAVED_UNCONFIRMED = U"Saved, but could not be confirmed on disk: ";
    static inline const std::u32string WINDOW_SWITCH_THE_ONLY_WINDOW = U"This is the only window";
    static inline const std::u32string UNKNOWN_PROBLEM = U"Unknown problem occured";
    static inline const std::u32string WORKING_STRING = U"Working...";
    static inline const std::u32string BROWSE_SEARCH_MODE = U"-- SEARCH MODE --";
    static inline const std::u32string BROWSE_SEARCH_DOWN_MODE = U"-- SEARCH DOWN MODE --";
    static inline const std::u32string BROWSE_SEARCH_UP_MODE = U"-- SEARCH UP MODE --";
    static inline const std::u32string READ_MODE = U"-- READ_MODE --";
    static inline const std::u32string WRITE_MODE = U"-- WRITE_MODE --";
    static inline const std::u32string SAVING = U"Saving";
    // Here y removes the partial file, whereas in the override questions y goes ahead with
    // writing.
    static inline const std::u32string SAVE_INTERRUPTED = U"Interrupted. Remove partially saved file? y/n";
    // Around the name of the file that another run is saving.
    static inline const std::u32string WAITING_FOR_SAVE = U"Waiting for another save of ";
    // Begins with the comma because the file name comes right before it: "Waiting for another save
    // of a.txt, ctrl+c stops waiting".
    static inline const std::u32string WAITING_FOR_SAVE_END = U", ctrl+c stops waiting";
    static inline const std::u32string NOTHING_WAS_FOUND = U"Nothing was found...";
    // "Searching " and the packed UTF-8 arrow U+2193 (bytes E2 86 93).
    static inline const std::u32string SEARCHING_DOWN = std::u32string(U"Searching ") + char32_t{0x009386E2};
    // "Searching " and the packed UTF-8 arrow U+2191 (bytes E2 86 91).
    static inline const std::u32string SEARCHING_UP = std::u32string(U"Searching ") + char32_t{0x009186E2};
    // This heading and the next two are padded to the same 21 units, six blanks, the word and
    // blanks to the end, so that what follows them lines up. A changed word needs its padding
    // adjusted.
    static inline const std::u32string EDIT_STRING = U"      EDIT           ";
    static inline const std::u32string MOVE_STRING = U"      MOVE           ";
    static inline const std::u32string REMOVE_STRING = U"      REMOVE         ";
    static inline const std::u32string OTHERS_STRING = U"      OTHER         ";
};
} // namespace ostrel::utils::datatypes
