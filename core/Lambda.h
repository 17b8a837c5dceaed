#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Types of the other folders that some entries take; only passed through here.
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::utils
{
class FilesystemInterface;
class BufferFillerInterface;
}
namespace ostrel::windows
{
class WindowsManager;
class MainWindowInterface;
class SubWindowInterface;
} // namespace ostrel::windows
namespace ostrel::printer
{
class PrintingVisitorInterface;
class PrintingOrchestratorInterface;
} // namespace ostrel::printer

namespace ostrel::utils::helpers
{
using datatypes::PositionRanges;
using datatypes::VirtualPosition;

// The table of operations shared by every part of the editor. Each entry is a
// stateless function object; the lookup tables are built before main and
// never change, so everything here may be called from any thread, except
// the entries that draw on the terminal, which belong to the main thread.
class Lambda
{
public:
    // ---- character classes and small predicates
    // (section: characters)
    // Character predicates take one PackedChar (or an ncurses key code where
    // said). Unless said otherwise a character is "one-byte" when its length
    // (hex-aware, so every value in hex mode) is 1, and only its lowest byte
    // is tested; multi-byte characters fail every class but the word and
    // not-blank ones.
    static std::function<bool(char32_t)> characterBelongToWord;
    static std::function<bool(char32_t)> characterDontBelongToWord;
    // One-byte and none of TAB, LF, space (multi-byte: false).
    static std::function<bool(char32_t)> characterIsNotWhiteCharacter;
    // 8, 127 or KEY_BACKSPACE.
    static std::function<bool(char32_t)> isBackspace;
    static std::function<bool(char32_t)> isBracket;
    static std::function<bool(char32_t)> isClosingBracket;
    static std::function<bool(char32_t)> isDigit;
    static std::function<bool(char32_t)> isNewLineChar;
    // The whole value is a packed non-spacing mark.
    static std::function<bool(char32_t)> isNonSpacingUtf8;
    static std::function<bool(char32_t)> isNotNewLineChar;
    // Not a space or TAB (multi-byte: true).
    static std::function<bool(char32_t)> isNotWhiteChar;
    static std::function<bool(char32_t)> isOpenBracket;
    // Keys (ncurses codes) that read mode takes while a count is typed.
    static std::function<bool(char32_t)> isReadModeChar;
    static std::function<bool(char32_t)> isSpace;
    static std::function<bool(char32_t)> isTabChar;
    static std::function<bool(char32_t)> isWhiteChar;
    static std::function<bool(char32_t)> isWhiteCharOrNewLine;
    // (character, hex-aware) Drawn escaped: not LF or TAB, and either of no
    // positive display width or not exactly one well-formed character.
    static std::function<bool(char32_t, bool)> isControlOrUnhandledChar;
    // (character, hex-aware) The code point is a right-to-left one.
    static std::function<bool(char32_t, bool)> isRightToLeftUtf8;
    // (position, file offset) The position is (offset, 0).
    static std::function<bool(VirtualPosition, uint64_t)> isCursorAtFirstPosition;
    // The mode of a search line or of browsing search hits.
    static std::function<bool(datatypes::OSTREL_MODE)> isSearchMode;

    // ---- byte-sequence slices
    // (section: slices)
    // The bytes from pos on, at most n of them; empty when pos is at or
    // past the end.
    static std::function<std::vector<char>(const std::vector<char>&, uint64_t, uint64_t)>
        getSubVector;
    static std::function<std::string(const std::string&, uint64_t, uint64_t)> getSubString;
    static std::function<std::vector<char>(const std::string&, uint64_t, uint64_t)>
        getSubVectorFromString;

    // ---- interval and position-set algebra
    static std::function<std::pair<VirtualPosition, VirtualPosition>(
        const std::pair<VirtualPosition, VirtualPosition>&, VirtualPosition, uint64_t)>
        shiftInterval;
    static std::function<PositionRanges(const PositionRanges&, VirtualPosition, uint64_t,
                                        std::optional<VirtualPosition>)>
        shiftIntervals;
    // (section: intervals)
    // The map with the cut [a, b) taken out of the range that holds it.
    static std::function<PositionRanges(const PositionRanges&, VirtualPosition, VirtualPosition)>
        disjoin;
    // (deletions, from, to) The gaps the deletions leave in [from, to).
    static std::function<PositionRanges(const PositionRanges&, VirtualPosition, VirtualPosition)>
        disjoinDeletions;
    // Union of two maps; overlapping or touching ranges merged.
    static std::function<PositionRanges(const PositionRanges&, const PositionRanges&)>
        mergeIntervals;
    // Shifts the list in place for n bytes inserted at P; the iterator
    // keeps its index (or stays the end).
    static std::function<void(std::list<VirtualPosition>&, VirtualPosition, uint64_t,
                              std::list<VirtualPosition>::iterator&)>
        shiftPairs;
    static std::function<std::set<VirtualPosition>(const std::set<VirtualPosition>&,
                                                   VirtualPosition, uint64_t)>
        shiftSetPairs;
    // An end of the range lies inside a range of the map.
    static std::function<bool(const std::pair<VirtualPosition, VirtualPosition>&,
                              const PositionRanges&)>
        intervalsOverlap;

    // ---- settings values with units
    // (number, unit) of a size text such as "12", "2KB", "3mb"; the unit
    // upper-cased, "B" when none is written. Throws std::invalid_argument
    // without digits, std::out_of_range when the number exceeds 64 bits and
    // OstrelInvalidArgumentException "Invalid value : <text>" for another unit.
    static std::function<std::pair<uint64_t, std::string>(std::string)> getValueWithUnit;
    // Bytes of (number, unit): "KB" x1024, "M"/"MB" x1048576, else x1.
    // Throws std::out_of_range when the byte count exceeds 64 bits.
    static std::function<uint64_t(uint64_t, std::string)> convertToBytes;
    // (section: settings)

    // ---- paths, byte-text decoding and hex strings
    // Decodes a document chunk into code points (byte values in hex mode)
    // and the byte offset of each; throws OstrelInterruptedException when a
    // signal flag is set. Safe on several threads at once.
    static std::function<std::pair<std::wstring, std::vector<uint32_t>>(const std::string&)> charToWchar;
    // Any byte string as packed characters; a byte that begins no valid
    // character becomes a one-byte unit.
    static std::function<std::u32string(const std::string&)> mapStringToWideString;
    // Typed hex digits ("0x1f", "1F2") to byte values, one per element;
    // throws OstrelInvalidArgumentException "Not valid hex string".
    static std::function<std::u32string(const std::u32string&)> convertStrigifiedHexToHex;
    // The absolute target path of a ':' command line (reference path,
    // typed line, file system).
    static std::function<std::string(const std::string&, const std::u32string&,
                                     std::shared_ptr<FilesystemInterface>)>
        getAbsolutePath;
    // A typed path prefix in the form file-name completion works on.
    static std::function<std::u32string(const std::u32string&)> fixPath;
    // The last write time of the regular file at the path, on the clock a
    // file storage keeps its modification time on; none when the path holds
    // no regular file. Reads the file's status only: no open, no creation.
    static std::function<std::optional<std::chrono::nanoseconds>(const std::string&)> getRegularFileWriteTime;
    // (section: paths)

    // ---- directory listing and change-store clean-up
    // The folder part of a path, ending in "/"; "./" is put in front of a
    // relative result ("file" gives "./file").
    static std::function<std::string(std::string)> getFolderName;
    // The names in a directory (packed characters), a folder's name with "/"
    // appended; empty when the path is no searchable directory.
    static std::function<std::set<std::u32string>(const std::u32string&)> getAllFilesInDirectory;
    // Removes every entry whose name contains the text from the window's own
    // directory under the storage directory. Throws
    // OstrelInvalidArgumentException for an id that is not a plain directory
    // name, OstrelRuntimeException when the window's directory is a symbolic
    // link or not the user's, std::filesystem::filesystem_error when an entry
    // cannot be removed.
    static std::function<void(const datatypes::Uuid&, std::string)> removeFilesContainingSubstring;
    // (section: directories)

    // ---- forward and backward scans
    // (section: scans)
    // The merged document of a window is read in pieces of the relaxed byte
    // count from the start position on; the result is where the matching
    // character starts and the character, empty when the document ends
    // first. Main thread only: a key is polled after every character that
    // does not match (a resize rebuilds and redraws the windows, any other
    // key is dropped), the busy mode is shown once a scan runs longer than
    // 501 ms, and Ctrl-C shows "Interrupted" and throws
    // OstrelInterruptedException. Every exit blocks the signals and clears
    // their flags.
    // (start, predicate, orchestrator, window, storage, windows manager,
    // skip first, reset timer) The first match at or after start; with skip
    // first the character at start is not tested.
    static std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
        VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
        datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>,
        bool, bool)>
        findNext;
    // As findNext with n before skip first: the n-th match (n counts from 1;
    // 0 never matches).
    static std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
        VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
        datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>,
        uint64_t, bool, bool)>
        findNthNext;
    // (start, predicate, orchestrator, window, storage, windows manager,
    // reset timer) The nearest match before start.
    static std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
        VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
        datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>,
        bool)>
        findPrevious;
    // (ranges, window, orchestrator, largest gap) Joins neighbouring ranges
    // whose gap in the merged document (bytes, deletions counted) is at most
    // the largest gap; fewer than two ranges come back unchanged.
    static std::function<PositionRanges(const PositionRanges&, const datatypes::Uuid&,
                                        std::shared_ptr<printer::PrintingOrchestratorInterface>, uint64_t)>
        mergeInterval;

    // ---- position stepping and alignment
    // (section: positions)
    // Positions are stepped through the orchestrator's tables of one window;
    // every question about inserted runs and deletions goes to it, and bytes
    // are read only through its merged reads.
    // (position, step flag, hex, mode, window, orchestrator, storage) One
    // character forward in selection mode, back otherwise, or no step.
    static std::function<VirtualPosition(VirtualPosition, bool, bool, datatypes::OSTREL_MODE,
                                         const datatypes::Uuid&, std::shared_ptr<printer::PrintingOrchestratorInterface>,
                                         std::shared_ptr<storage::AbstractStorage>)>
        getLastValidPosInReadMode;
    // (position, n, orchestrator, window) n bytes back; a deletion that ends
    // where a step starts is jumped over to its start first.
    static std::function<VirtualPosition(VirtualPosition, uint64_t, printer::PrintingOrchestratorInterface*,
                                         const datatypes::Uuid&)>
        moveVirtualPositionBackward;
    // (position, n, orchestrator, window, keep deleted) n bytes forward; unless
    // keep deleted is set, deleted bytes are jumped over and the result is
    // never a deleted byte.
    static std::function<VirtualPosition(VirtualPosition, uint64_t, printer::PrintingOrchestratorInterface*,
                                         const datatypes::Uuid&, bool)>
        moveVirtualPositionForward;
    // (start, byte count, orchestrator, window, storage, no alignment) The
    // position that many visible bytes after start, reached in spans between
    // inserted runs and deletions; aligned to its character's first byte
    // unless no alignment is set.
    static std::function<VirtualPosition(VirtualPosition, uint64_t, std::shared_ptr<printer::PrintingOrchestratorInterface>,
                                         const datatypes::Uuid&, std::shared_ptr<storage::AbstractStorage>, bool)>
        convertByteOffsetToPosition;
    // (start, byte count, orchestrator, window, storage, buffer read from
    // start) The position after that many bytes of the buffer, character by
    // character.
    static std::function<VirtualPosition(VirtualPosition, uint64_t, std::shared_ptr<printer::PrintingOrchestratorInterface>,
                                         const datatypes::Uuid&, std::shared_ptr<storage::AbstractStorage>, std::string)>
        convertBufferByteOffsetToPosition;
    // (position, storage, orchestrator, window) The first byte of the
    // character holding the position, or the document's end when it lies
    // past it (text mode).
    static std::function<VirtualPosition(VirtualPosition, std::shared_ptr<storage::AbstractStorage>,
                                         std::shared_ptr<printer::PrintingOrchestratorInterface>, const datatypes::Uuid&)>
        alignToProperPosition;
    // (position, predicate, window, storage, orchestrator) The predicate's
    // answer and the packed character at the position; empty at the end.
    static std::function<std::optional<std::pair<bool, char32_t>>(
        VirtualPosition, std::function<bool(char32_t)>, const datatypes::Uuid&, std::shared_ptr<storage::AbstractStorage>,
        std::shared_ptr<printer::PrintingOrchestratorInterface>)>
        isCharAtPos;
    // Leading UTF-8 continuation bytes (at most 3) removed; nothing in hex mode.
    static std::function<std::vector<char>(std::vector<char>&&)> alignBufferBegining;
    static std::function<std::string(std::string&&)> alignBufferBeginingForString;

    // ---- display widths and sub-window printing
    // The terminal has at least 11 rows and 40 columns. Main thread only.
    static std::function<bool()> isScreenBigEnough;
    // Display columns of one character (character, hex-aware, compact).
    static std::function<uint64_t(char32_t, bool, bool)> getCharacterWidth;
    // Columns of the characters from..to, both included (text, from, to, hex-aware, compact).
    static std::function<uint64_t(const std::u32string&, uint64_t, uint64_t, bool, bool)> getStringWidth;
    // (section: screen)
    // Document positions and screen cells of a main window.
    // (text, from, width, hex-aware, compact) Index of the last character
    // from `from` on that fits in the width; the text's length when all fit
    // (from itself when from is the length); from - 1 when the first
    // character alone is too wide, but 0 at from 0; 0 when from is beyond the length.
    static std::function<uint64_t(const std::u32string&, uint64_t, uint64_t, bool, bool)> getLastIndexInWindow;
    // (text, from, columns) The index after the character at which the
    // columns are reached from `from` on (or the length); from when columns is 0.
    static std::function<uint64_t(const std::u32string&, uint64_t, uint64_t)> getIndexFromOffset;
    // (position, orchestrator, buffer filler, window, row width, wrap,
    // compact) (row, column) where the character at the position begins in
    // the filler's last buffer; the place after the last character for the
    // document's last valid position.
    static std::function<std::pair<uint64_t, uint64_t>(
        VirtualPosition, std::shared_ptr<printer::PrintingOrchestratorInterface>,
        const std::unique_ptr<BufferFillerInterface>&, const datatypes::Uuid&, uint64_t, bool, bool)>
        getCursorCoordinatesFromRealPosition;
    // (range, orchestrator, buffer filler, window, row width, secondary)
    // ((first row, first decorated column), (last row, last decorated column)) of the range.
    static std::function<std::pair<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>(
        std::pair<VirtualPosition, VirtualPosition>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
        const std::unique_ptr<BufferFillerInterface>&, const datatypes::Uuid&, uint64_t, bool)>
        getScreenBufferPositions;
    // (windows manager, orchestrator, redraw visitor, frame visitor, position)
    // Puts the active main window's cursor (and in hex mode the secondary
    // pane's marker) on the position. Main thread only.
    static std::function<void(std::shared_ptr<ostrel::windows::WindowsManager>,
                              std::shared_ptr<printer::PrintingOrchestratorInterface>,
                              std::unique_ptr<printer::PrintingVisitorInterface>&,
                              std::unique_ptr<printer::PrintingVisitorInterface>&, VirtualPosition)>
        setCursor;
    // Messages in sub windows. Each draws a one-row buffer of the text with
    // the sub window's print and pushes it to the terminal; nothing happens
    // on a terminal below the minimum size. Pauses sleep the whole time,
    // resumed after signals. Main thread only.
    // (text, text after, seconds, sub window) Shows the text, waits, then
    // shows the text after; the sub window's cursor is kept.
    static std::function<void(std::u32string, std::u32string, int64_t, std::unique_ptr<ostrel::windows::SubWindowInterface>&)>
        blinkPrint;
    // (text, (milliseconds, wait), sub window, dependent window, visitor) As
    // subWindowPrint, the pause in milliseconds.
    static std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<printer::PrintingVisitorInterface>&)>
        subWindowPrintMs;
    // (text, (seconds, wait), sub window, dependent window, visitor) Shows
    // the text, redraws the dependent window (the progress area drawn over
    // the bar's end) and, with wait, pauses that many seconds.
    static std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<printer::PrintingVisitorInterface>&)>
        subWindowPrint;
    // (windows manager, visitor, mode) Sets the editor mode and redraws every window.
    static std::function<void(std::shared_ptr<ostrel::windows::WindowsManager>, std::unique_ptr<printer::PrintingVisitorInterface>&,
                              datatypes::OSTREL_MODE)>
        restoreOstrelMode;
    // (text, sub window, dependent window, visitor) As subWindowPrint without
    // a pause; the sub window's cursor is enabled afterwards.
    static std::function<void(std::u32string, std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<ostrel::windows::SubWindowInterface>&,
                              std::unique_ptr<printer::PrintingVisitorInterface>&)>
        subWindowPrintWithoutDelay;
    // (text, (seconds, wait), sub window) As subWindowPrint without a dependent window.
    static std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<ostrel::windows::SubWindowInterface>&)>
        subWindowPrintWithoutDependent;

    // ---- lookup tables
    // (section: tables)
    // Built before main and never changed.
    static const std::unordered_set<char> charactersNotBelongingToWord;
    static const std::unordered_set<char32_t> parentheses;
    static const std::map<char32_t, char32_t> openToCloseBracket;
    static const std::map<char32_t, char32_t> closedToOpenBracket;
    // Packed non-spacing marks (Mn) of Unicode 13.0.
    static const std::unordered_set<uint32_t> nonSpacingUtf8;
    // Right-to-left code points: single points, and inclusive ranges.
    static const std::unordered_set<int> rightToLeftUtf8CodePoints;
    static const std::set<std::pair<int, int>> rightToLeftUtf8CodePointsPairs;

    // ---- change store
    // Whether the line at the storage's cursor is the change-store marker;
    // the cursor is put back afterwards.
    static std::function<bool(std::shared_ptr<storage::AbstractStorage>)> isValidOstrelStorage;
    // (section: changestore)
};
} // namespace ostrel::utils::helpers
