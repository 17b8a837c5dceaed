/*
 * Checks three parts of SearchEngineBase: what its constructor opens and stores, how
 * getNextSearchInterval widens an edited region, and what addBreakpoint does to the breakpoint
 * tables and the screen. Fakes take the place of the storage factory, buffer filler, main window,
 * bottom bar and windows manager. In the breakpoint tests the window, the manager and a replaced
 * blinkPrint hook append to one shared Log, so a test can compare the order of calls across
 * objects. The breakpoint tables belong to the test and are changed through the engine, so they
 * have to outlive it.
 */
#include "search/SearchEngineBase.h"

#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorageFactory.h"
#include "document/FileStorageFactory.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowStateContainer.h"
#include "screen/WindowsManager.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::algorithm::SearchEngineBase;
using utils::algorithm::SearchMatch;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using Log = std::vector<std::string>;
using BreakPoints = SearchEngineBase::BreakPoints;
using BreakPointsAdded = SearchEngineBase::BreakPointsAdded;

// Hands out a storage over the document's text for every name asked, and
// logs the names.
class RecordingStorageFactory : public utils::storage::AbstractStorageFactory
{
public:
    explicit RecordingStorageFactory(std::string text, bool failing = false) : text(std::move(text)), failing(failing)
    {
    }
    std::shared_ptr<utils::storage::AbstractStorage> getStorage(const std::string&, const Uuid&) override
    {
        // Requests through this overload are not logged, so names counts the
        // getStorageWithUtf8Check calls alone.
        return nullptr;
    }
    std::shared_ptr<utils::storage::AbstractStorage> getStorageWithUtf8Check(const std::string& name) override
    {
        // Logged before the failing check, so a request that throws leaves its name too.
        names.push_back(name);
        if (failing)
        {
            throw std::runtime_error("no such file");
        }
        // A separate storage for each request; the constructor test relies on this when it
        // compares the engine's three pointers.
        return memoryStorage(text);
    }
    bool isFileExist(const std::string&) override { return true; }
    void changeFileName(std::string, std::string, const Uuid&) override {}
    void removeAllStorages() override {}
    void removeStorage(const std::string&) override {}
    void removeSuffixFromStorageName(const std::string&&, const std::string&) override {}

    std::string text;
    bool failing;
    std::vector<std::string> names;
};

// Gives the engine the document's storage through getStorage. The setters do nothing.
class FakeBufferFiller : public utils::BufferFillerInterface
{
public:
    explicit FakeBufferFiller(std::shared_ptr<utils::storage::AbstractStorage> storage) : storage(std::move(storage))
    {
    }
    void setStartFramePosition(const VirtualPosition&) override {}
    void setEndFramePosition(const VirtualPosition&) override {}
    utils::ScreenBuffer& getNewWindowBuffer(windows::MainWindowInterface*, utils::FilledChunk,
                                            std::shared_ptr<printer::PrintingOrchestratorInterface>) override
    {
        // The return type is a reference and there is no buffer to refer to, so an unexpected call
        // ends in an exception instead of a dangling result.
        throw std::logic_error("not used");
    }
    utils::ScreenBuffer* getScreenBuffer() const override { return nullptr; }
    const utils::windows::FramePositions& getFramePositions() const override { return frame; }
    const std::shared_ptr<utils::storage::AbstractStorage>& getStorage() const override { return storage; }
    void replaceMappedFile(std::shared_ptr<utils::storage::AbstractStorage>&, uint64_t) override {}

    std::shared_ptr<utils::storage::AbstractStorage> storage;
    // Kept as a member because getFramePositions returns a reference to it.
    utils::windows::FramePositions frame{VirtualPosition{0, 0}, VirtualPosition{0, 0}};
};

// Opens the engine's state to the tests.
class OpenEngine : public SearchEngineBase
{
public:
    using SearchEngineBase::SearchEngineBase;
    using SearchEngineBase::backwardStorage;
    using SearchEngineBase::editedRegionsStorage;
    using SearchEngineBase::fileSize;
    using SearchEngineBase::forwardStorage;
    using SearchEngineBase::lastBreakpointMessageTime;
    using SearchEngineBase::pattern;
};

// The window's breakpoint tables as the key loop keeps them.
struct BreakPointTables
{
    BreakPoints list;
    // Members are initialised in declaration order, so list has to stay above current. The value
    // end() means that no breakpoint is current. A copy of this struct would still point into the
    // list of the original.
    BreakPoints::iterator current = list.end();
    BreakPointsAdded added;
};

// The first UTF-8 byte sits in the low eight bits: 0xC3 | (0xA9 << 8) is 0xA9C3.
const std::u32string E_ACUTE(1, char32_t(0xA9C3)); // UTF-8 C3 A9 as one packed character

TEST(SearchEngineBaseTest, OpensThreeStoragesOfItsOwnOnTheDocument)
{
    auto factory = std::make_shared<RecordingStorageFactory>("hello world");
    // Made apart from the factory, so the checks below can tell whether the engine opened storages
    // or took over the filler's.
    auto document = memoryStorage("hello world");
    std::unique_ptr<utils::BufferFillerInterface> filler = std::make_unique<FakeBufferFiller>(document);
    BreakPointTables tables;
    Uuid window(std::string("0123456789abcdef0123456789abcdef"));
    // The two null arguments are enough here: neither the constructor nor the getNextMatch call
    // below needs them. The second is the place where AddBreakpointTest passes its orchestrator.
    OpenEngine engine(window, U"wor" + E_ACUTE, factory, nullptr, nullptr, filler, tables.list, tables.current,
                      tables.added);

    // Three requests, each for the name of the storage that the filler holds.
    EXPECT_EQ(factory->names, (std::vector<std::string>(3, document->getName())));
    EXPECT_NE(engine.backwardStorage, engine.forwardStorage);
    EXPECT_NE(engine.forwardStorage, engine.editedRegionsStorage);
    EXPECT_NE(engine.backwardStorage, engine.editedRegionsStorage);
    EXPECT_NE(engine.forwardStorage, document);
    EXPECT_EQ(engine.fileSize, 11u);
    EXPECT_EQ(engine.pattern, U"wor" + E_ACUTE);
    // The key is the whole pattern as UTF-8, the value the packed pattern less its last character.
    // The two bytes C3 A9 of the key are one packed character, so one element is dropped and "wor"
    // stays.
    EXPECT_EQ(SearchEngineBase::searchedStringWithoutLastChar.at("wor\xC3\xA9"), U"wor");

    // A later engine for another pattern adds its entry; one for the same
    // pattern replaces it.
    OpenEngine other(window, U"x", factory, nullptr, nullptr, filler, tables.list, tables.current, tables.added);
    EXPECT_EQ(SearchEngineBase::searchedStringWithoutLastChar.at("x"), U"");
    // The map is static, so the entry of the first engine is still there after a second engine has
    // been built.
    EXPECT_EQ(SearchEngineBase::searchedStringWithoutLastChar.at("wor\xC3\xA9"), U"wor");

    std::shared_ptr<windows::WindowsManager> noManager;
    // A unique_ptr passed by name has to bind to a reference, so this one empty visitor can fill
    // both visitor parameters of getNextMatch.
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    std::unique_ptr<windows::SubWindowInterface> bar;
    OSTREL_MODE mode = OSTREL_MODE::SEARCHING_DOWN;
    SearchMatch match = engine.getNextMatch(noManager, visitor, visitor, bar, mode, utils::DOWN);
    // The base class answers with no hit and a finished status, even with an empty manager,
    // visitor and bar.
    EXPECT_FALSE(match.found);
    EXPECT_EQ(match.status, utils::algorithm::SEARCH_FINISHED);
}

// Uses the real file factory, since cursors that are independent in memory would not show that
// storages on the same file are independent too.
TEST(SearchEngineBaseTest, OwnStoragesReadTheFileWithCursorsOfTheirOwn)
{
    StorageEnvironment environment;
    StorageTempDir directory;
    const std::string path = directory.file("document.txt");
    // The file has to exist before the filler and the engine open it by its path.
    writeFile(path, "abcdefghij");
    auto factory = std::make_shared<utils::storage::FileStorageFactory>();
    std::unique_ptr<utils::BufferFillerInterface> filler =
        std::make_unique<FakeBufferFiller>(factory->getStorageWithUtf8Check(path));
    BreakPointTables tables;
    Uuid window(std::string("0123456789abcdef0123456789abcdef"));
    OpenEngine engine(window, U"c", factory, nullptr, nullptr, filler, tables.list, tables.current, tables.added);

    // Two cursors move to different places. If they shared one, the later call would win and both
    // would read 'c' at 2 instead of 'h' at 7 and 'c' at 2.
    engine.forwardStorage->setCursor(7);
    engine.backwardStorage->setCursor(2);
    EXPECT_EQ(engine.editedRegionsStorage->getCurrentPointerPosition(), 0u);
    EXPECT_EQ(engine.forwardStorage->getCurrentCharacter(), U'h');
    EXPECT_EQ(engine.backwardStorage->getCurrentCharacter(), U'c');
    EXPECT_EQ(engine.editedRegionsStorage->getCurrentCharacter(), U'a');
    // The window's own storage must not move either, or a search would shift what the window
    // reads.
    EXPECT_EQ(filler->getStorage()->getCurrentPointerPosition(), 0u);
}

TEST(SearchEngineBaseTest, StorageErrorsLeaveTheConstructor)
{
    auto factory = std::make_shared<RecordingStorageFactory>("text", true);
    // This storage does not come from the failing factory, so the exception can only start inside
    // the engine's constructor.
    std::unique_ptr<utils::BufferFillerInterface> filler = std::make_unique<FakeBufferFiller>(memoryStorage("text"));
    BreakPointTables tables;
    Uuid window(std::string("0123456789abcdef0123456789abcdef"));
    EXPECT_THROW(OpenEngine(window, U"t", factory, nullptr, nullptr, filler, tables.list, tables.current,
                            tables.added),
                 std::runtime_error);
}

// ---- search intervals around edited regions

struct IntervalCase
{
    std::string name;
    // Applied to a fresh model before any index is turned into a position.
    std::function<void(DocumentModel&)> edit;
    uint64_t regionFrom; // indexes into the visible bytes (characters here)
    uint64_t regionTo;   // may be the number of visible bytes: the document end
    uint64_t expectedFrom;
    uint64_t expectedTo; // the count runs to here (exclusive)
};

// A region from 400 to 410 becomes 300 to 510, a count of 210. Near an edge the margin shrinks to
// what is there: 900 to 950 would reach 1050 but stops at 1000, which gives 200.
TEST(SearchEngineBaseTest, EditedRegionsWidenByUpToAHundredCharactersEachSide)
{
    const std::string text(1000, 'x');
    const std::vector<IntervalCase> cases{
        {"middle of a long document", [](DocumentModel&) {}, 400, 410, 300, 510},
        {"region at the first position is not widened backward", [](DocumentModel&) {}, 0, 10, 0, 110},
        {"region near the start stops at the first position", [](DocumentModel&) {}, 30, 40, 0, 140},
        // Ending at the last position widens by that one character.
        {"region ending at the last position", [](DocumentModel&) {}, 950, 999, 850, 1000},
        {"region near the end stops one past the last position", [](DocumentModel&) {}, 900, 950, 800, 1000},
        // Inserted bytes count like file bytes, deleted ones are skipped.
        {"inserted and deleted bytes around the region",
         [](DocumentModel& m) { m.insert(350, 0, std::string(40, 'i')).remove({460, 0}, {480, 0}); }, 420, 430, 320,
         530},
        {"first bytes deleted", [](DocumentModel& m) { m.remove({0, 0}, {5, 0}); }, 20, 30, 0, 130},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentModel model(text);
        c.edit(model);
        // Taken after the edit, because the indexes of the case count the edited document. With 40
        // bytes inserted before offset 350, indexes 350 to 389 are inserted bytes and index 420 is
        // file offset 380.
        const auto visible = model.visible();
        // An index equal to the number of visible bytes has no entry to read, so it maps to the
        // document end.
        auto positionOf = [&](uint64_t i) { return i < visible.size() ? visible[i].position : model.end(); };
        auto [start, bytes] = SearchEngineBase::getNextSearchInterval(
            {positionOf(c.regionFrom), positionOf(c.regionTo)}, model.orchestrator, model.storage, model.window);
        EXPECT_EQ(start, positionOf(c.expectedFrom));
        // With the insertion and deletion case this is 530 - 320 = 210: the 40 inserted bytes use
        // up part of the backward margin, and the deleted ones use none of the forward margin.
        EXPECT_EQ(bytes, c.expectedTo - c.expectedFrom);
    }
}

// Fewer than 100 characters lie on either side of the region, so both margins stop at the
// document's edges and the count equals the number of visible bytes.
TEST(SearchEngineBaseTest, SmallDocumentWidensToTheWholeDocument)
{
    DocumentModel model("0123456789" + std::string(20, 'y'));
    model.insert(12, 0, "abc").remove({3, 0}, {5, 0});
    const auto visible = model.visible();
    auto [start, bytes] = SearchEngineBase::getNextSearchInterval({visible[10].position, visible[12].position},
                                                                  model.orchestrator, model.storage, model.window);
    EXPECT_EQ(start, (VirtualPosition{0, 0}));
    EXPECT_EQ(bytes, visible.size());
}

TEST(SearchEngineBaseTest, MarginsCountCharactersNotBytes)
{
    // 300 two-byte characters, the region the 61st of them.
    std::string text;
    for (int i = 0; i < 300; ++i)
    {
        text += "\xC3\xA9";
    }
    DocumentModel model(text);
    // Margins of 100 bytes would start at offset 20 and give 202. Counted in characters, the
    // interval starts at 0 and holds 322 bytes.
    auto [start, bytes] =
        SearchEngineBase::getNextSearchInterval({{120, 0}, {122, 0}}, model.orchestrator, model.storage, model.window);
    EXPECT_EQ(start, (VirtualPosition{0, 0}));      // 60 characters before: all of them
    EXPECT_EQ(bytes, 120u + 2u + 100u * 2u);         // 60 before, the region, 100 after
}

// ---- breakpoints added during a search

class FakeMainWindow : public windows::MainWindowInterface
{
public:
    // The log is shared with the windows manager and the blink hook, which keeps their entries in
    // one sequence.
    explicit FakeMainWindow(std::shared_ptr<Log> log) : log(std::move(log)) {}

    std::unique_ptr<utils::windows::WindowInformationInterface>
    accept(std::shared_ptr<utils::windows::WindowInformationVisitorInterface>) override
    {
        return nullptr;
    }
    const std::shared_ptr<utils::storage::AbstractStorage>& getStorage() const override { return storage; }
    void disableCursor() override { log->push_back("disableCursor"); }
    void enableCursor() override { log->push_back("enableCursor"); }
    void showSecondaryWindowCursor(const std::pair<VirtualPosition, VirtualPosition>&,
                                   std::shared_ptr<Orchestrator>) override
    {
    }
    void moveCursor(utils::Direction, std::shared_ptr<utils::windows::WindowInformationVisitorInterface>,
                    std::optional<uint64_t>) override
    {
    }
    void print(const utils::ScreenBuffer&) override {}
    void refreshBuffer(printer::PrintingVisitorInterface*) override {}
    void setCursorFromRealPosition(const VirtualPosition& position, std::shared_ptr<Orchestrator>,
                                   std::unique_ptr<printer::PrintingVisitorInterface>&, bool pastEnd) override
    {
        // Only the file offset is logged, not the offset inside inserted bytes; the flag tells
        // whether the cursor may go past the end.
        log->push_back("setCursor:" + std::to_string(position.first) + (pastEnd ? ":past" : ":in"));
    }
    void setFramePosition(const VirtualPosition&) override {}
    void setState(const utils::windows::WindowStateContainer&) override {}
    // The engine reads the position of a new breakpoint from here; press() sets it beforehand.
    VirtualPosition getCursorRealPosition(Orchestrator*) const override { return cursor; }
    VirtualPosition getLastRealPosition() const override { return cursor; }
    utils::windows::WindowStateContainer getState() const override { throw std::logic_error("not used"); }
    const std::unique_ptr<utils::BufferFillerInterface>& getBufferFiller() const override { return filler; }
    // The two ids differ, so a progress entry that carries the wrong one fails the comparison.
    const Uuid& getUUID(bool own) const override { return own ? ownId : id; }
    const utils::windows::FramePositions& getFramePosition() const override { return frame; }

    VirtualPosition cursor{0, 0};
    Uuid id{std::string("11111111111111111111111111111111")};
    Uuid ownId{std::string("22222222222222222222222222222222")};
    // Bounds that differ from the cursor offsets used in the tests, so each number in the
    // "3-90@42" entry can be told apart.
    utils::windows::FramePositions frame{VirtualPosition{3, 0}, VirtualPosition{90, 0}};

private:
    std::shared_ptr<Log> log;
    // Both stay null; they exist because the getters return references.
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::unique_ptr<utils::BufferFillerInterface> filler;
};

class FakeBottomBar : public windows::SubWindowInterface
{
public:
    // The engine is given no main window directly. It reaches the fake one through the parent of
    // this bar.
    explicit FakeBottomBar(std::shared_ptr<windows::MainWindowInterface> parent)
        : SubWindowInterface(std::move(parent), nullptr)
    {
    }
    void print(const utils::ScreenBuffer&) override {}
    void refreshBuffer(printer::PrintingVisitorInterface*, printer::OptionalFrame) override {}
};

class RecordingWindowsManager : public windows::WindowsManager
{
public:
    explicit RecordingWindowsManager(std::shared_ptr<Log> log)
        : WindowsManager(nullptr, std::shared_ptr<utils::logger::FileLogPolicy>()), log(std::move(log))
    {
    }
    // Records the call instead of drawing. The entry reads id:start-end@cursor, or id:none without
    // a frame.
    void refreshProgresWindow(Visitor&, const Uuid& mainWindow, OptionalFrame frame) override
    {
        log->push_back("progress:" + mainWindow.getString() + ":" +
                       (frame ? std::to_string(frame->first.start.first) + "-" +
                                    std::to_string(frame->first.end.first) + "@" +
                                    std::to_string(frame->second.first)
                              : "none"));
    }

private:
    std::shared_ptr<Log> log;
};

// Sets up an engine over 100 bytes of 'z' with recording fakes, and replaces the global blinkPrint
// hook for the length of each test.
class AddBreakpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        manager = std::make_shared<RecordingWindowsManager>(log);
        parent = std::make_shared<FakeMainWindow>(log);
        bar = std::make_unique<FakeBottomBar>(parent);
        // The hook is global state. It is saved here because the lambda below captures this
        // fixture and must not stay installed once the fixture is gone.
        savedBlink = utils::helpers::Lambda::blinkPrint;
        utils::helpers::Lambda::blinkPrint = [this](std::u32string text, std::u32string after, int64_t seconds,
                                                    std::unique_ptr<windows::SubWindowInterface>& window) {
            // The message has to go to the very bar handed to addBreakpoint.
            EXPECT_EQ(window.get(), bar.get());
            log->push_back("blink:" + utils::helpers::Conversion::squeezeu32String(text) + "/" +
                           utils::helpers::Conversion::squeezeu32String(after) + "/" + std::to_string(seconds));
        };
        engine = std::make_unique<OpenEngine>(model.window, U"x", factory, nullptr, model.orchestrator, filler,
                                              tables.list, tables.current, tables.added);
    }
    void TearDown() override
    {
        utils::helpers::Lambda::blinkPrint = savedBlink;
        // The mode is global as well; without the reset the next test would start in the mode this
        // one chose.
        currentOstrelMode = OSTREL_MODE::READ;
        engine.reset();
        bar.reset();
        manager.reset();
        terminal.reset();
    }

    // A Ctrl-B press with the cursor at the offset, the given time after the
    // previous one.
    void press(uint64_t offset, std::chrono::milliseconds sincePrevious)
    {
        parent->cursor = {offset, 0};
        // Moves the engine's record of its last message into the past, so a pause can be tested
        // without sleeping. Each call sets it anew, so the pauses of several presses do not add
        // up.
        engine->lastBreakpointMessageTime = std::chrono::steady_clock::now() - sincePrevious;
        // The fixture holds the derived type; this gives the call a named pointer of the base
        // type.
        std::shared_ptr<windows::WindowsManager> asManager = manager;
        engine->addBreakpoint(bar, visitor, asManager);
    }

    std::vector<VirtualPosition> listed() const { return {tables.list.begin(), tables.list.end()}; }

    SettingsScope settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Declared before factory and filler, whose initialisers read model.file and model.storage.
    DocumentModel model{std::string(100, 'z')};
    std::shared_ptr<RecordingStorageFactory> factory = std::make_shared<RecordingStorageFactory>(model.file);
    std::unique_ptr<utils::BufferFillerInterface> filler = std::make_unique<FakeBufferFiller>(model.storage);
    BreakPointTables tables;
    std::shared_ptr<RecordingWindowsManager> manager;
    std::shared_ptr<FakeMainWindow> parent;
    std::unique_ptr<windows::SubWindowInterface> bar;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    std::unique_ptr<OpenEngine> engine;
    decltype(utils::helpers::Lambda::blinkPrint) savedBlink;
};

TEST_F(AddBreakpointTest, AddsTheCursorShowsTheMessageAndPutsTheCursorBack)
{
    currentOstrelMode = OSTREL_MODE::BROWSE_SEARCH_DOWN;
    press(42, std::chrono::seconds(2));
    EXPECT_EQ(listed(), (std::vector<VirtualPosition>{{42, 0}}));
    EXPECT_EQ(tables.added, (BreakPointsAdded{{42, 0}}));
    // Stops the test here if no breakpoint became current, since the next line dereferences the
    // iterator.
    ASSERT_NE(tables.current, tables.list.end());
    EXPECT_EQ(*tables.current, (VirtualPosition{42, 0}));
    // The cursor is hidden before the message and shown again last, after it has been put back at
    // 42 and the progress window has been refreshed.
    EXPECT_EQ(*log, (Log{"disableCursor", "blink:Added breakpoint/-- SEARCH DOWN MODE --/1", "setCursor:42:in",
                         "progress:" + parent->id.getString() + ":3-90@42", "enableCursor"}));
}

TEST_F(AddBreakpointTest, MessageAfterwardsNamesTheUpwardModeOutsideDownwardBrowsing)
{
    for (auto mode : {OSTREL_MODE::BROWSE_SEARCH_UP, OSTREL_MODE::SEARCHING_DOWN, OSTREL_MODE::SEARCHING_UP})
    {
        // Leaves only the entries of the coming press, so index 1 is its message and index 0 the
        // hidden cursor.
        log->clear();
        currentOstrelMode = mode;
        // Each mode gets an offset of its own, because a position that is already listed would log
        // nothing.
        press(10 + static_cast<uint64_t>(mode), std::chrono::seconds(2));
        ASSERT_GE(log->size(), 2u);
        EXPECT_EQ((*log)[1], "blink:Added breakpoint/-- SEARCH UP MODE --/1");
    }
}

TEST_F(AddBreakpointTest, APositionAlreadyAddedChangesNothing)
{
    press(42, std::chrono::seconds(2));
    log->clear();
    // Two seconds have passed again, so it is the repeated position that keeps the log empty and
    // not the pause between messages.
    press(42, std::chrono::seconds(2));
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(listed(), (std::vector<VirtualPosition>{{42, 0}}));
}

// The pause limits only the message. Presses after 0, 500 and 900 ms stay silent and the one after
// 1100 ms shows it, yet all four positions are added, and the first one stays current.
TEST_F(AddBreakpointTest, ABurstOfPressesShowsTheMessageOnceAndKeepsTheCurrentBreakpoint)
{
    // The engine was made just now: a press right away shows no message.
    press(5, std::chrono::milliseconds(0));
    press(60, std::chrono::milliseconds(500));
    press(70, std::chrono::milliseconds(900));
    press(80, std::chrono::milliseconds(1100));
    EXPECT_EQ(listed(), (std::vector<VirtualPosition>{{5, 0}, {60, 0}, {70, 0}, {80, 0}}));
    EXPECT_EQ(*tables.current, (VirtualPosition{5, 0}));
    EXPECT_EQ(std::count_if(log->begin(), log->end(), [](const std::string& s) { return s.starts_with("blink"); }),
              1);
    // The last press had set this time 1100 ms back, so a value less than a second old shows that
    // the message renewed it.
    EXPECT_EQ(engine->lastBreakpointMessageTime > std::chrono::steady_clock::now() - std::chrono::seconds(1), true);
}

TEST_F(AddBreakpointTest, ACurrentBreakpointStaysCurrent)
{
    tables.list.push_back({1, 0});
    tables.list.push_back({2, 0});
    // The list and the set hold the same positions, so the tables are filled together here.
    tables.added = {{1, 0}, {2, 0}};
    tables.current = std::next(tables.list.begin());
    press(50, std::chrono::seconds(2));
    EXPECT_EQ(listed(), (std::vector<VirtualPosition>{{1, 0}, {2, 0}, {50, 0}}));
    // Position 50 goes to the end of the list without becoming current; a new breakpoint becomes
    // current when there was none, as in the first test of this fixture.
    EXPECT_EQ(*tables.current, (VirtualPosition{2, 0}));
}
} // namespace
} // namespace ostrel::test
