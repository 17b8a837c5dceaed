#pragma once

#include "app/Command.h"
#include "core/DataTypes.h"
#include "core/DeletionsSnapshot.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/TerminalReadAhead.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::action
{
class ActionHandler;
}

namespace ostrel::printer
{
class ChangesStack;
class PrintingOrchestratorInterface;
class PrintingStorageInterface;
} // namespace ostrel::printer

namespace ostrel::utils
{
class FileWatch;
class Filesystem;
} // namespace ostrel::utils

namespace ostrel::utils::helpers
{
class KeyReader;
}

namespace ostrel::utils::logger
{
class FileLogPolicy;
}

namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
}

namespace ostrel::utils::windows
{
class WindowLinesLengthInformationVisitor;
}

namespace ostrel::windows
{
class MainWindowInterface;
class SubWindowInterface;
class WindowsManager;
} // namespace ostrel::windows

namespace ostrel::reader
{
// The key-stroke controller: one per run. It owns the document services of
// the run (printing storages, orchestrator, undo stacks, file-system
// wrapper), the action handler, the key reader and the refresh visitors,
// shares the windows manager and the storage factory with start-up, and
// keeps the editor state that lives between key cycles. Per-window state of
// the key commands (breakpoints, the repeatable command) lives in static
// maps keyed by window id. Main thread only; nothing here is locked.
class KeyStroke
{
public:
    using Uuid = utils::datatypes::Uuid;
    using UuidHasher = utils::datatypes::UuidHasher;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using Command = utils::datatypes::Command;
    using SecondKeyKind = utils::datatypes::SecondKeyKind;
    using MainWindow = std::shared_ptr<windows::MainWindowInterface>;
    using SubWindow = std::unique_ptr<windows::SubWindowInterface>;
    using Visitor = std::unique_ptr<printer::PrintingVisitorInterface>;
    using ScreenPosition = std::pair<uint64_t, uint64_t>;
    using BreakPointList = std::list<VirtualPosition>;

    // The windows manager must already hold an active main window; the
    // orchestrator loads that window's stored changes of an earlier session.
    KeyStroke(std::shared_ptr<windows::WindowsManager> windowsManager,
              std::shared_ptr<utils::logger::FileLogPolicy> log,
              std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory);
    ~KeyStroke();

    KeyStroke(const KeyStroke&) = delete;
    KeyStroke& operator=(const KeyStroke&) = delete;

    // ---- key loop and redraws
    // Runs the key loop until the quit prompt is answered yes, or until the
    // terminal goes away or SIGTERM comes (see getTerminalLossReport).
    void operator()();
    // Empty unless the run ended because the terminal went away or SIGTERM
    // came: then one line per file whose unsaved edits were stashed (naming
    // the session id that brings them back) or could not be, its names'
    // control bytes escaped.
    const std::vector<std::string>& getTerminalLossReport() const { return terminalLossReport; }
    // Empty unless the clean-up of the confirmed quit failed (a session
    // folder replaced by a link is never followed, for one): then the line
    // that says what was left undone and why.
    const std::vector<std::string>& getQuitReport() const { return quitReport; }
    // True when the run ended so and the unsaved edits of a file could be
    // stashed nowhere.
    bool wereEditsLost() const { return editsLost; }
    // After a run that ended with the quit: the unsaved edits of every file
    // are dropped with their working runs in the change store.
    void discardUnsavedEdits();
    // Redraws every window and puts the cursor on the target, or back on its
    // document position.
    void refresh(const MainWindow& window, bool enableCursor, std::optional<VirtualPosition> target);
    void setModeToReadMode(SubWindow& bottomBar);
    // Full redraw after a terminal resize.
    void defaultRedrawWindows(const MainWindow& window);
    void refreshProgressWindow();
    void refreshInfoWindow(Visitor& visitor);
    void refreshShortcutsWindow(Visitor& visitor);
    // After a reload that shortened the document, pulls a cursor beyond the
    // end back to the last valid position.
    void updateCursorPosIfFileModified(const MainWindow& window, ScreenPosition& cursor,
                                       VirtualPosition& position);
    // Empties the clipboard records of the document model.
    void unselectTextToCopy();
    bool isCursorAtFirstLine() const;

    // ---- exit prompt
    // True for yes; removes an empty file the run created.
    bool yesNoPrompt(const MainWindow& window);

    // ---- selection
    // In selection mode stretches the selection to the cursor and draws it;
    // in any other mode removes it.
    void highlightTextIfNeeded(const MainWindow& window);
    // Removes the selection and leaves selection mode; draws nothing.
    void unhiglightSelectedText(const MainWindow& window);

    // ---- breakpoints
    void addBreakpoint(const MainWindow& window, SubWindow& bottomBar);
    void nextBreakpoint(const MainWindow& window, SubWindow& bottomBar);
    void previousBreakpoint(const MainWindow& window, SubWindow& bottomBar);
    // After n bytes were inserted at `at` in the window's document: moves the
    // breakpoints on the same file offset at or after the insertion point.
    static void updateBreakPoints(VirtualPosition at, uint64_t n, const Uuid& window);
    // After the window's document was saved to its own file, before the
    // orchestrator forgets its changes: breakpoints become byte offsets of
    // the saved file, deleted ones are dropped, the first becomes current.
    static void normalizeAfterSave(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                   const Uuid& window);
    // After the window's file shrank on reload: keeps the breakpoints at or
    // before pos.
    static void cleanBreakPoints(VirtualPosition pos, const Uuid& window);

    // Cursor keys and scrolling.
    bool isLastValidPosInFrame() const;
    bool isCursorAtLastLine() const;
    bool isCursorAtTopLeftCorner() const;
    bool isCursorAtLowerRightCorner() const;
    void moveCursorLeft(const MainWindow& window);
    void moveCursorRight(const MainWindow& window);
    bool shouldFrameBeRewindedBeforeDelete(VirtualPosition start) const;
    void rewindFrameIfNeeded(VirtualPosition start, const MainWindow& window);
    // Write mode.
    void setModeToWriteMode(SubWindow& bottomBar);
    void addNewCharacter(char32_t key, const MainWindow& window, SubWindow& bottomBar);
    // After keys::PASTE_KEY in write mode: the paste's text, whatever bytes
    // it holds, goes in at the cursor in batches, as one undo record; the
    // screen is drawn once it is in. ctrl+c ends it at once with none of it
    // in the document (the rest of it is dropped as it comes), the cursor
    // back where it began, still in write mode, and "Interrupted".
    void typePastedText(const MainWindow& window, SubWindow& bottomBar);
    // After keys::PASTE_KEY outside write mode: the paste runs nothing, it
    // is dropped as it comes, and the bottom bar says to paste in write
    // mode.
    void dropPastedText(const MainWindow& window, SubWindow& bottomBar);
    void backspaceHandler(const MainWindow& window);
    // Two-key commands: reads and classifies the key after a prefix.
    std::pair<SecondKeyKind, uint64_t> waitForSecondKey(const MainWindow& window,
                                                        utils::datatypes::ChangeType prefix);

    // ---- cursor keys, scrolling and movement commands
    // Arrow keys (258 to 261) in read, selection and write mode.
    void cursorKey(char32_t key, const MainWindow& window);
    // ctrl+d and ctrl+u: half a window down or up; nothing outside read,
    // selection and write mode.
    void halfFrameDown(const MainWindow& window);
    void halfFrameUp(const MainWindow& window);
    // The movement commands 'g', 'G', '0', '$', 'w', 'b'. They do not record
    // the repeatable command (the caller does, '.' does not).
    void moveToFileBegin(const MainWindow& window);
    void moveToFileEnd(const MainWindow& window);
    void moveToLineBegin(const MainWindow& window);
    void moveToLineEnd(const MainWindow& window);
    void moveToNextWord(const MainWindow& window);
    void moveToPreviousWord(const MainWindow& window);
    // A bracket key: the cursor onto the partner of the bracket under it.
    void jumpToBracket(char32_t bracket, const MainWindow& window);
    // 'z': waits for the second key; 'z' 'z' centres the cursor line.
    void alignToMiddleOfScreen(const MainWindow& window);
    // The closing steps of every cursor move: the cursor placed on the
    // position (its current one when none), the selection stretched or
    // removed, the progress window redrawn.
    void finishCursorMove(const MainWindow& window, std::optional<VirtualPosition> position);
    // The end of ctrl+d and ctrl+u: the cursor forward over blanks and TABs,
    // then the closing steps with the cursor shown.
    void skipBlanksAfterScroll(const MainWindow& window);

    // ---- clipboard, colouring, selection mode, undo and redo
    // Clipboard and colouring. None of them records the repeatable command
    // (the caller does, '.' does not).
    // 'y' in read mode: removes the selection, waits for the second key and
    // copies the cursor line on 'y'.
    void copyLine(const MainWindow& window, SubWindow& bottomBar);
    // 'p': the first present clipboard record inserted after the cursor line
    // (a line) or at the cursor (text); "Nothing to paste" otherwise.
    void paste(const MainWindow& window, SubWindow& bottomBar);
    // 'h' in read mode: removes the selection, waits for the second key and
    // runs highlightLine ('h', recorded HIGHLIGHT_LINE) or
    // highlightBetweenBrackets (an opening bracket, recorded
    // HIGHLIGHT_BETWEEN_BRACKETS).
    void highlightPrefix(const MainWindow& window, SubWindow& bottomBar);
    // What follows the second key of 'h' 'h' and 'h' with a bracket (the
    // bracket given); '.' repeats these with the recorded bracket.
    void highlightLine(const MainWindow& window, SubWindow& bottomBar);
    void highlightBetweenBrackets(const MainWindow& window, SubWindow& bottomBar, char32_t bracket);
    // Selection mode: 'v' (starts it in read mode, leaves it in selection
    // mode), then 'y' copies, 'x' cuts, 'h' colours, backspace removes.
    void toggleSelectionMode(const MainWindow& window, SubWindow& bottomBar);
    void copySelection(const MainWindow& window, SubWindow& bottomBar);
    void cutSelection(const MainWindow& window, SubWindow& bottomBar);
    void highlightSelectedText(const MainWindow& window, SubWindow& bottomBar);
    void removeSelectedText(const MainWindow& window, SubWindow& bottomBar);
    // 'u' and ctrl+r in read mode.
    void undo(const MainWindow& window, SubWindow& bottomBar);
    void redo(const MainWindow& window, SubWindow& bottomBar);
    // Shared steps of the commands above.
    void undoOrRedo(const MainWindow& window, SubWindow& bottomBar, bool undoing);
    void colourSelectionAsChunk(const MainWindow& window, SubWindow& bottomBar, VirtualPosition cursor);
    // The text in the bottom bar with the progress window drawn over its end.
    void showShortMessage(const std::u32string& text, SubWindow& bottomBar);
    // The closing step of the copy commands: no skipped intervals, tagged
    // with the window and its storage's name.
    void resetPositionsToSkip(const MainWindow& window);

private:
    // The opening step of the selection-mode keys: the selection with its
    // ends in document order; without a selection, read mode is set and
    // nothing is answered, and the key does nothing else.
    std::optional<std::pair<VirtualPosition, VirtualPosition>> selectionInOrder(SubWindow& bottomBar);
    // The second half of a clipboard record: the window id with the resolved
    // name of its file, and the window's deletions now.
    std::pair<std::pair<Uuid, std::string>, utils::datatypes::DeletionsSnapshot>
    clipboardSnapshot(const MainWindow& window);
    // The closing steps of copying and cutting the selection: the message,
    // the cursor placed on its position and shown, the progress window and
    // the skip reset.
    void finishSelectionCopy(const MainWindow& window, SubWindow& bottomBar, const std::u32string& message);

public:

    // ---- write mode and the keys that start it
    // ctrl+w in write mode: the word before the cursor removed.
    void removeWordBeforeCursor(const MainWindow& window);
    // The read-mode keys that start writing: 'i' at the cursor, 'a' after
    // the cursor's character, 'A' at the line end, 'O' and 'o' on a new line
    // opened above or below. None of them records a typing burst.
    void startWritingAtCursor(const MainWindow& window, SubWindow& bottomBar);
    void startWritingAfterCursor(const MainWindow& window, SubWindow& bottomBar);
    void startWritingAtLineEnd(const MainWindow& window, SubWindow& bottomBar);
    void openLineAndStartWriting(const MainWindow& window, SubWindow& bottomBar, bool above);
    // What the previous typing burst left behind, for the whole process: a
    // burst continues the previous one (same undo record, going on at its
    // end) only when that burst stored at least two keys, ended because no
    // key was waiting, less than 200 ms ago, in the same window, and the
    // cursor is still where it left it.
    struct TypingBurst
    {
        bool started = false;
        std::chrono::steady_clock::time_point endTime;
        VirtualPosition endPosition{0, 0};
        uint64_t keyCount = 0;
        // Whether a further burst may go on at endPosition; cleared by every
        // other edit of write mode.
        bool continuable = false;
        std::optional<Uuid> window;
        VirtualPosition cursorAtEnd{0, 0};
    };
    static TypingBurst typingBurst;
    static constexpr std::chrono::nanoseconds CONTINUED_BURST_PAUSE{199'999'999};

private:
    // Inserts the typed bytes at `at` (a new undo record unless append) and
    // moves the window's breakpoints behind them; empties the buffer. When
    // the bytes cannot be stored, the rest of the burst is dropped from the
    // input before the failure passes on.
    void flushTypedBytes(const MainWindow& window, VirtualPosition at, bool append);
    // The end of a burst or a paste that ended at position: blocking reads,
    // one redraw, the cursor behind the text, and what the next burst
    // compares against (whether it may continue this one).
    void endTyping(const MainWindow& window, ScreenPosition cell, VirtualPosition position, bool continuable);
    // Takes the window's last insertion out of the document and out of its
    // undo history, as if it had never been made.
    void withdrawLastInsertion(const Uuid& window);
    // Adds the intervals to the window's deletions (an insertion undone).
    void hideIntervals(const utils::datatypes::PositionRanges& intervals, const Uuid& window);

public:

    // ---- per-window state shared by the key commands, the input lines, the
    // editing actions and the search engine (all on the main thread)
    static std::unordered_map<Uuid, BreakPointList, UuidHasher> breakPoints;
    static std::unordered_map<Uuid, std::set<VirtualPosition>, UuidHasher> breakPointsAdded;
    // The list's end means no current breakpoint.
    static std::unordered_map<Uuid, BreakPointList::iterator, UuidHasher> currentBreakPoint;
    static std::unordered_map<Uuid, Command, UuidHasher> lastCommand;
    // The count or bracket of each window's last command.
    static std::unordered_map<Uuid, uint64_t, UuidHasher> lastCommandOperand;

    // Messages that a held key would repeat are shown only after this long.
    static constexpr std::chrono::nanoseconds REPEATED_MESSAGE_PAUSE{1'000'999'999};

private:
    // Creates the window's list (empty) and its current entry (none) where
    // they are missing; returns the list.
    static BreakPointList& breakPointsOf(const Uuid& window);
    // Moves the window's current breakpoint one step (forward or backward,
    // wrapping) until a breakpoint whose character is not deleted is found;
    // nothing when there is none.
    std::optional<VirtualPosition> stepToUsableBreakpoint(const Uuid& window, bool forward);

    // ---- the key cycle
    // How a key cycle ends.
    enum class CycleEnd
    {
        CONTINUE, // the end-of-cycle check runs, then the next cycle
        QUIT      // the quit prompt was answered yes: the loop returns
    };
    // One cycle: the key read, the command it names run, the end-of-cycle
    // check. Every command runs through runRecoverably.
    CycleEnd runCycle(SubWindow& bottomBar);
    // The one recovery point of the key loop: runs the command and, when it
    // throws anything, recovers with recoverFailedCommand. A file cut on
    // disk or moved away from its name under one of the command's reads is
    // no failure of the command: in read and write mode the change is taken
    // in (takeInChangeUnderReads) and the mode stays.
    void runRecoverably(SubWindow& bottomBar, const std::function<void()>& command);
    // After a command that met its file cut shorter than the window took it
    // to be, or its name empty: nothing pending, the window redrawn over the
    // file as it is now with the cursor carried, the mode kept. When that
    // fails too, or in another mode, the command failed with error.
    void takeInChangeUnderReads(SubWindow& bottomBar, const std::exception& error);
    // Forgets what a typing burst or a command cut short left pending.
    void dropPendingInput();
    // After a command that ctrl+c cut short or that failed: nothing pending
    // (signals, typed bytes, non-blocking reads), read mode, the cursor back
    // on the command's start (a removal: on the position after it), and the
    // message in the bottom bar. The window and its edits stay as they are.
    void recoverFailedCommand(SubWindow& bottomBar, const std::u32string& message);
    // A paste that holds the keyboard, in the bottom bar: that it is not
    // over and ctrl+c drops it, "Interrupted" once ctrl+c dropped it, and
    // what the bar showed before once it came to its end.
    void showPasteStall(utils::TerminalReadAhead::PasteStall stall, SubWindow& bottomBar);
    // What the recovery needs of the command that runs in this cycle.
    struct CommandStart
    {
        // The active main window and its cursor's document position when
        // the key was read.
        MainWindow window;
        std::optional<VirtualPosition> position;
        // Set by the removal commands.
        bool removes = false;
    };
    CommandStart commandStart;
    // The routing of one key: keys of every mode first, then write mode or
    // the read chain. A key that matches nothing is used up.
    CycleEnd dispatchKey(char32_t key, const MainWindow& window, SubWindow& bottomBar);
    // Keys taken in every mode; false when the key is not one of them.
    bool handleKeysOfEveryMode(char32_t key, const MainWindow& window, SubWindow& bottomBar, CycleEnd& end);
    void handleWriteModeKey(char32_t key, const MainWindow& window, SubWindow& bottomBar);
    // The modes in which a key of the read chain acts.
    enum ReadChainModes : uint8_t
    {
        IN_READ = 1,
        IN_SELECTION = 2,
        // Only while the file is shown in hex mode.
        IN_HEX_MODE_ONLY = 4,
        // The handler changes the text (refuseEditOverChangedText).
        CHANGES_TEXT = 8
    };
    // One key of the read chain: the key values it takes, the modes in which
    // it acts, and the repeatable command it records and runs, or (NONE) the
    // handler that runs instead.
    struct ReadChainKey
    {
        std::u32string_view keys;
        uint8_t modes;
        Command command;
        void (*handler)(KeyStroke&, char32_t key, const MainWindow&, SubWindow&);
    };
    void handleReadChainKey(char32_t key, const MainWindow& window, SubWindow& bottomBar);
    // ctrl+x in read mode: the quit prompt; QUIT after a yes.
    CycleEnd handleExitKey(const MainWindow& window);
    // Takes the quit box of the window off the screen.
    void hideExitWindow(const Uuid& id);
    // What the redraws of the window shown now found in this cycle (its file
    // gone from its name), shown once the key has acted; "File was
    // modified!" in the cycle in which its file was reopened, and in the
    // cycle that showed it instead of the cycle's window (cycleWindow) while
    // its name holds another file than its edits were made over.
    void endOfCycleCheck(const MainWindow& cycleWindow, SubWindow& bottomBar);
    // Reads the cycle's key; the wait also ends (keys::WATCH_KEY) when the
    // active window's file may have changed on disk.
    char32_t readKey(const MainWindow& window);
    // Reads a key as readKey does, taking in and showing (with "File was
    // modified!") every change of the file that ends the wait meanwhile:
    // the waits outside the key cycle, such as browsing search hits.
    char32_t readKeyTakingInChanges(const MainWindow& window, SubWindow& bottomBar);
    // "File was modified!" in the bottom bar, the progress window redrawn
    // over its end.
    void showFileModified(SubWindow& bottomBar);
    // A change of the window's file on disk that the screen has not shown
    // yet is taken in and shown before any key acts; every key then acts on
    // the screen that shows it, typed text going in at the cursor wherever
    // the change put it. Notes in textChangedUnderKey when the text the key
    // was typed over changed (more than bytes appended to it). True when
    // the key is used up: it was the watch's.
    bool takeInUnseenChange(const MainWindow& window, char32_t key);
    // Redraws the window over the file on disk as its storage takes it in,
    // keeping the cursor on its document position where that still exists
    // (carried with the text it stands in when edits move).
    void takeInChangedFile(const MainWindow& window);
    // Redraws every window, taking in any change of the window's file, then
    // runs place (when given) with where the document position lies after
    // it, and answers that: edits moved past the end of a file that shrank
    // (or back) carry it along. A file cut shorter again after the redraw
    // took its size in (or its name found empty), met by a read of the
    // redraw or of place, is taken in by another redraw carrying the same
    // position, a few times at most: what the command did stays, and its
    // cursor lands where the change puts the text.
    VirtualPosition redrawCarrying(const MainWindow& window, VirtualPosition position,
                                   const std::function<void(VirtualPosition)>& place = {});
    // The text the cycle's key was typed over changed on disk before the key
    // acted (set by takeInUnseenChange, for the cycle).
    bool textChangedUnderKey = false;
    // The cycle's key was refused (refuseEditOverChangedText).
    bool keyRefused = false;
    // Tells the key wait of changes of the active window's file.
    std::unique_ptr<utils::FileWatch> fileWatch;
    // When bytes appended to the file were last taken in.
    std::chrono::steady_clock::time_point lastAppendsTakenIn;
    // Whether a change taken in just now continues a change already shown:
    // bytes appended (appendedOnly) less than a second after others were
    // taken in. Notes the time of appends taken in.
    bool continuesShownChange(bool appendedOnly);
    // The window's cursor row when the current cycle started (arrow keys).
    uint64_t cycleStartCursorRow = 0;
    // The terminal went away, or SIGTERM asked the run to end: the unsaved
    // edits of every file's window are stashed for a later start with
    // --sessionId, and the report says so (also in the log file).
    void endRunAfterTerminalLoss();
    using StoragePtr = std::shared_ptr<utils::storage::AbstractStorage>;
    // Where a stash was written whole: the storage directory to start with
    // (empty: nowhere), and what could not be confirmed about it (empty:
    // nothing), such as a sync of its folder that failed.
    struct Stashed
    {
        std::string storageDirectory;
        std::string unconfirmed;
    };
    // The stash of one window's changes over its file into the change
    // store, with the cache on or off; throws when it was not written.
    [[nodiscard]] Stashed stashForNextSession(const Uuid& window, const StoragePtr& file);
    // The same stash in a fresh private folder outside the change store:
    // under the temporary directory, else beside the file; the folder is
    // the storage directory to start with. Nowhere when no place took it,
    // each place's failure then added to problems. A stash once written
    // whole stays, whatever fails after it.
    [[nodiscard]] Stashed stashElsewhere(const std::string& path, const Uuid& window, const StoragePtr& file,
                                         std::string& problems);
    // A file written whole: its path, and why its name could not be
    // confirmed on disk (empty: it was).
    struct WrittenFile
    {
        std::string path;
        std::string unconfirmed;
    };
    // Writes the window's whole document, as shown, beside its stash under
    // the storage directory.
    [[nodiscard]] WrittenFile writeDocumentAsShown(const std::string& path, const Uuid& window,
                                                   const StoragePtr& file, const std::string& storageDirectory);
    std::vector<std::string> terminalLossReport;
    std::vector<std::string> quitReport;
    bool editsLost = false;

public:
    // Members in the order in which they are released in reverse.
    std::chrono::steady_clock::time_point lastBreakpointAddedTime;
    std::chrono::steady_clock::time_point lastBlinkTime;
    std::chrono::system_clock::time_point cycleStartTime;
    std::shared_ptr<action::ActionHandler> actionHandler;
    std::shared_ptr<printer::PrintingStorageInterface> filePrintingStorage;
    std::shared_ptr<printer::PrintingStorageInterface> memoryPrintingStorage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator;
    std::shared_ptr<utils::Filesystem> filesystem;
    std::shared_ptr<utils::helpers::KeyReader> keyReader;
    std::shared_ptr<utils::logger::FileLogPolicy> log;
    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::shared_ptr<utils::windows::WindowLinesLengthInformationVisitor> linesLengthVisitor;
    Visitor currFrameVisitor;
    Visitor lineDownVisitor;
    Visitor lineUpVisitor;
    Visitor frameDownVisitor;
    Visitor frameUpVisitor;
    Visitor halfFrameDownVisitor;
    Visitor halfFrameUpVisitor;
    std::shared_ptr<printer::ChangesStack> changesStack;
    // The typed bytes of a burst not yet in the store: one batch.
    std::vector<char> typedBytes;
    // The selection of selection mode: [first, second).
    std::optional<std::pair<VirtualPosition, VirtualPosition>> selection;
    // The indentation 'O' or 'o' copied into the line it opened, without the
    // final newline; removed again when read mode returns while it is set.
    std::optional<std::pair<VirtualPosition, VirtualPosition>> openedLineIndentation;
    std::pair<SecondKeyKind, uint64_t> secondKey;

    // ---- window switching, input lines and the shortcuts window
    // '9' and '8': the window of the next (previous) file opened in this
    // run; only the progress window is redrawn when there is no other.
    void switchWindow(const MainWindow& window, bool next);
    // ':': runs the command line once; afterwards read mode, with the cursor
    // back on its cell unless the command placed it.
    void openCommandLine(const MainWindow& window, SubWindow& bottomBar);
    // '/', '?', '\', '|': runs the text (hex) search line once; afterwards
    // read mode with the cursor where the line left it.
    void openSearchLine(const MainWindow& window, SubWindow& bottomBar, bool hex, utils::Direction direction);
    // ctrl+k in read and write mode: the shortcuts window until a key other
    // than the up and down arrows, which scroll it.
    void showShortcutsWindow(const MainWindow& window);

    // ---- repeatable commands and deletions
    // '.': the window's recorded command again with its recorded count or
    // bracket, at the cursor, in the current mode; never records.
    void repeatLastCommand(const MainWindow& window, SubWindow& bottomBar);
    // A read-side key that changes text does not run over text that
    // changed on disk since the user saw it (textChangedUnderKey): the
    // bottom bar says so instead, and true is answered. Keys that move, and
    // every key of write mode, act on the screen that shows the change.
    bool refuseEditOverChangedText(SubWindow& bottomBar);
    // Whether the repeatable command changes the text (not only the cursor,
    // a breakpoint, the clipboard or the colours).
    static bool changesText(Command command);
    // Records the window's last repeatable command with its own copy of the
    // count or bracket that its second key gave.
    static void recordCommand(const Uuid& window, Command command, uint64_t operand = 0);
    // What a repeatable command runs, and what '.' repeats: the key's whole
    // command, or for a two-key command the part after its second key, with
    // the count or bracket given.
    void runRepeatableCommand(Command command, uint64_t operand, const MainWindow& window, SubWindow& bottomBar);
    // 'd' in read mode: removes the selection, waits for the second key,
    // records and runs the deletion it names (nothing for other keys).
    void deletionPrefix(const MainWindow& window, SubWindow& bottomBar);
    // The deletion commands. They do not record the repeatable command (the
    // caller does, '.' does not). Those a scan can interrupt put the cursor
    // on the position after their start when it is.
    void removeCharacterUnderCursor(const MainWindow& window);
    void removeUntilLineEnd(const MainWindow& window);
    void removeWordBackward(const MainWindow& window);
    // 'd' 'd' (count 1, no pause) and 'd' with a digit (pauses 250 ms).
    void removeLines(const MainWindow& window, uint64_t count, bool pause);
    void removeUntilFileBegin(const MainWindow& window);
    void removeUntilFileEnd(const MainWindow& window);
    void removeWordForward(const MainWindow& window);
    void removeBetweenWhiteCharacters(const MainWindow& window);
    void removeBetweenBrackets(const MainWindow& window, char32_t bracket);

private:
    // What differs between the deletion commands around their removal action
    // (defined with the commands).
    struct DeletionSteps;
    // One deletion command: the cursor's position taken as its start, the
    // steps before the action, the action, the steps after it and the
    // progress window. An action that removed nothing puts the cursor back
    // on the start.
    void runDeletion(const MainWindow& window, const DeletionSteps& run);

public:
};
} // namespace ostrel::reader

// The one controller, kept alive until the program's static objects go.
extern std::shared_ptr<ostrel::reader::KeyStroke> globalKeyStroke;
