#include "search/FastSearch.h"

#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Signals.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "search/SearchResultsController.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <future>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using utils::algorithm::FastSearch;
using utils::algorithm::SearchHits;
using utils::algorithm::SearchMatch;
using utils::algorithm::SearchResultsController;
using Key = SearchResultsController::PatternKey;
using utils::datatypes::OSTREL_MODE;
using utils::helpers::sigBusReceived;
using utils::helpers::sigIntReceived;
using windows::MainWindowInterface;
using windows::SubWindowInterface;
using windows::WindowsManager;

// Opens the edited-regions task to the tests, and can make every chunk
// take a while, so that a key or a signal surely meets a running search.
class TestFastSearch : public FastSearch
{
public:
    using FastSearch::FastSearch;
    using FastSearch::searchBetweenNewChanges;
    bool isSecondarySearchDone() const { return secondarySearchDone; }

    std::atomic<int> chunkDelayMilliseconds{0};
    // Told (on a worker) of every chunk read, before it is searched.
    std::function<void(uint64_t start, uint64_t length)> onChunk;
    // Told (on a worker) of every text about to be matched; may throw, as
    // the matching may.
    std::function<void(std::string_view text)> onMatch;
    // The most hits one matched text kept.
    mutable std::atomic<std::size_t> mostHitsKept{0};

protected:
    void matchText(std::string_view text, utils::algorithm::MatchScratch& scratch, utils::algorithm::ChunkHits& hits,
                   const std::atomic<bool>* stop, utils::algorithm::ChunkMatcher::Edges edges) const override
    {
        if (onMatch)
        {
            onMatch(text);
        }
        FastSearch::matchText(text, scratch, hits, stop, edges);
        std::size_t kept = hits.size();
        std::size_t largest = mostHitsKept.load();
        while (kept > largest && !mostHitsKept.compare_exchange_weak(largest, kept))
        {
        }
    }

    SearchHits searchChunkBytes(ChunkReader& reader, uint64_t start, const Pass& pass, bool forward) const override
    {
        if (onChunk)
        {
            onChunk(start, reader.view().size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelayMilliseconds));
        return FastSearch::searchChunkBytes(reader, start, pass, forward);
    }
};

// A file on disk shown in a real main window on a pseudo-terminal, with an
// orchestrator whose edit tables the test fills, and a plain model of the
// merged document (file bytes, inserted runs, deletions) to check against.
class FastSearchTest : public ::testing::Test
{
protected:
    // The chunks are `relax` bytes long (1 KiB: a small file is searched
    // in many chunks).
    void open(const std::string& content, VirtualPosition cursorAt, const std::string& relax = "1KB")
    {
        char pattern[] = "/tmp/ostrel-fast-search-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store", "relax": ")" +
                                                              relax + R"("})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        set_escdelay(10);
        file = content;
        path = root + "/document.txt";
        std::ofstream(path, std::ios::binary) << content;
        storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                              std::shared_ptr<utils::logger::FileLogPolicy>());
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory));
        primary = std::make_shared<printer::MemoryPrintingStorage>();
        orchestrator = std::make_shared<TestOrchestrator>(storageFactory, primary, nullptr, nullptr, nullptr,
                                                          main->getStorage());
        MainWindowInterface::setPrintingOrchestrator(orchestrator);
        window = main->getUUID(false);
        bottomBarId = manager->addNCursesBottomBarWindow(main)->getUUID();
        manager->addNCursesProgressWindow(main);
        visitor = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        secondVisitor = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        cursor = cursorAt;
        // The file is older than the last search: the search starts at the given cursor.
        SearchResultsController::resetLastSearchTimestamp();
    }

    void TearDown() override
    {
        sigIntReceived = 0;
        sigBusReceived = 0;
        exitOstrel = false;
        visitor.reset();
        secondVisitor.reset();
        main.reset();
        manager.reset();
        orchestrator.reset();
        MainWindowInterface::setPrintingOrchestrator(nullptr);
        terminal.reset();
        settings.reset();
        if (!root.empty())
        {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }

    void appendToFile(const std::string& bytes) const
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }

    void insert(uint64_t offset, const std::string& bytes)
    {
        std::vector<char> data(bytes.begin(), bytes.end());
        primary->addToNewChanges(window, {offset, 0}, data, data.size());
        runs[offset] = bytes;
        orchestrator->setRunLengthForLoading(window, offset, bytes.size());
    }

    void remove(VirtualPosition from, VirtualPosition to)
    {
        deletions[from] = to;
        orchestrator->setDeletionsForLoading(window, deletions);
    }

    // Positions of the pattern's occurrences in the merged document.
    std::vector<VirtualPosition> modelHits(const std::string& needle) const
    {
        std::string text;
        std::vector<VirtualPosition> positions;
        auto deleted = [&](VirtualPosition p) {
            for (const auto& [s, e] : deletions)
            {
                if (s <= p && p < e)
                {
                    return true;
                }
            }
            return false;
        };
        for (uint64_t o = 0; o < file.size(); ++o)
        {
            auto it = runs.find(o);
            const std::string run = it == runs.end() ? "" : it->second;
            for (uint64_t k = 0; k <= run.size(); ++k)
            {
                if (!deleted({o, k}))
                {
                    text += k < run.size() ? run[k] : file[o];
                    positions.push_back({o, k});
                }
            }
        }
        std::vector<VirtualPosition> hits;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        {
            hits.push_back(positions[at]);
        }
        return hits;
    }

    std::unique_ptr<TestFastSearch> engine(const std::u32string& pattern)
    {
        return std::make_unique<TestFastSearch>(window, std::u32string(pattern), storageFactory, storageFactory,
                                                orchestrator, main->getBufferFiller(), cursor, breakPoints,
                                                currentBreakPoint, breakPointsAdded, false);
    }

    SearchMatch next(FastSearch& search, utils::Direction direction)
    {
        mode = direction == utils::DOWN ? OSTREL_MODE::SEARCHING_DOWN : OSTREL_MODE::SEARCHING_UP;
        currentOstrelMode = mode;
        return search.getNextMatch(manager, visitor, secondVisitor, manager->getSubWindow(bottomBarId), mode,
                                   direction);
    }

    // The search of "needle" counts as not done: the next one looks at
    // every text again, and its first hit downward is at `at`.
    void expectSearchedAgain(FastSearch& search, VirtualPosition at)
    {
        SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
        EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
        const SearchMatch again = next(search, utils::DOWN);
        EXPECT_TRUE(again.found);
        EXPECT_EQ(again.position, at);
    }

    // Every hit the user reaches by stepping in one direction, in order.
    std::vector<VirtualPosition> stepThrough(FastSearch& search, utils::Direction direction)
    {
        std::vector<VirtualPosition> seen;
        for (int i = 0; i < 200; ++i)
        {
            SearchMatch match = next(search, direction);
            EXPECT_EQ(match.status, utils::algorithm::SEARCH_FINISHED);
            if (!match.found || (!seen.empty() && match.position == seen.front()))
            {
                break;
            }
            seen.push_back(match.position);
        }
        return seen;
    }

    std::string root;
    std::string path;
    std::string file;
    std::map<uint64_t, std::string> runs;
    PositionRanges deletions;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<WindowsManager> manager;
    std::shared_ptr<MainWindowInterface> main;
    std::shared_ptr<printer::MemoryPrintingStorage> primary;
    std::shared_ptr<TestOrchestrator> orchestrator;
    Uuid window{std::string("00000000000000000000000000000000")};
    Uuid bottomBarId{std::string("00000000000000000000000000000000")};
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    std::unique_ptr<printer::PrintingVisitorInterface> secondVisitor;
    VirtualPosition cursor{0, 0};
    OSTREL_MODE mode = OSTREL_MODE::READ;
    std::list<VirtualPosition> breakPoints;
    std::list<VirtualPosition>::iterator currentBreakPoint = breakPoints.end();
    std::set<VirtualPosition> breakPointsAdded;
};

// About 10 chunks of filler with hits placed on and around chunk edges and
// at both ends of the file.
std::string multiChunkDocument()
{
    std::string text;
    for (int i = 0; text.size() < 10240; ++i)
    {
        text += "line " + std::to_string(i) + " of filler text\n";
    }
    for (uint64_t at : {0ul, 1021ul, 2046ul, 3000ul, 5119ul, 6140ul, 7000ul, 10234ul})
    {
        text.replace(at, 6, "needle");
    }
    return text;
}

TEST_F(FastSearchTest, SearchOfAnEditedMultiChunkDocumentFindsEveryHitInBothDirections)
{
    std::string content = multiChunkDocument();
    content.replace(8000, 3, "nee");
    content.replace(9000, 3, "nee");
    content.replace(9010, 3, "dle");
    open(content, {4000, 0});
    insert(4500, "a needle inside"); // wholly inside inserted text
    insert(8003, "dle");             // "nee" of the file, "dle" inserted
    remove({9003, 0}, {9010, 0});    // "nee" and "dle" joined by a deletion
    remove({7002, 0}, {7003, 0});    // a file hit broken by a deletion

    const std::vector<VirtualPosition> expected = modelHits("needle");
    ASSERT_EQ(expected.size(), 10u);
    for (auto direction : {utils::DOWN, utils::UP})
    {
        SearchResultsController::clearResults(window);
        auto search = engine(U"needle");
        std::vector<VirtualPosition> got = stepThrough(*search, direction);
        // Stepping starts at the first hit after (before) the cursor and wraps.
        std::vector<VirtualPosition> ring = expected;
        if (direction == utils::UP)
        {
            std::reverse(ring.begin(), ring.end());
        }
        auto first = std::find_if(ring.begin(), ring.end(), [&](VirtualPosition p) {
            return direction == utils::DOWN ? p >= cursor : p < cursor;
        });
        std::rotate(ring.begin(), first, ring.end());
        EXPECT_EQ(got, ring) << "direction " << direction;
    }
}

// The end of the file ends its last line, unless text was inserted after
// it: then the document's last line goes on.
TEST_F(FastSearchTest, TheLineEndHoldsAtTheFileEndOnlyWhereTheDocumentEnds)
{
    std::string content;
    for (int i = 0; content.size() < 3000; ++i)
    {
        content += "row " + std::to_string(i) + "\n";
    }
    content += "last c";
    for (const bool inserted : {false, true})
    {
        open(content, {0, 0});
        if (inserted)
        {
            insert(content.size(), "def");
        }
        auto search = engine(U"c$");
        const std::vector<VirtualPosition> expected =
            inserted ? std::vector<VirtualPosition>{} : std::vector<VirtualPosition>{{content.size() - 1, 0}};
        EXPECT_EQ(stepThrough(*search, utils::DOWN), expected) << "inserted " << inserted;
        TearDown();
    }
}

// The hits nearest the cursor lie in the first chunk of each direction and
// about a hundred chunks follow, so the first hit is shown early while the
// search still runs; a step the other way must then leave that hit.
TEST_F(FastSearchTest, AStepTheOtherWayAfterAHitShownEarlyGoesToItsNeighbour)
{
    std::string content;
    for (int i = 0; content.size() < 100000; ++i)
    {
        content += "line " + std::to_string(i) + " of filler text\n";
    }
    content.replace(4500, 6, "needle");
    content.replace(5500, 6, "needle");
    open(content, {5000, 0});
    struct Case
    {
        utils::Direction first;
        VirtualPosition firstHit;
        utils::Direction then;
        VirtualPosition neighbour;
    };
    for (const Case& c : {Case{utils::UP, {4500, 0}, utils::DOWN, {5500, 0}},
                          Case{utils::DOWN, {5500, 0}, utils::UP, {4500, 0}}})
    {
        SearchResultsController::clearResults(window);
        auto search = engine(U"needle");
        EXPECT_EQ(next(*search, c.first).position, c.firstHit) << "first direction " << c.first;
        EXPECT_EQ(next(*search, c.then).position, c.neighbour) << "first direction " << c.first;
        EXPECT_EQ(next(*search, c.first).position, c.firstHit) << "first direction " << c.first;
    }
}

TEST_F(FastSearchTest, EachDirectionKeepsExactlyTheCapNearestTheCursor)
{
    open(std::string(30000, 'x'), {15000, 0});
    auto search = engine(U"x");
    SearchMatch match = next(*search, utils::DOWN);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(15000, 0));
    const auto hits = SearchResultsController::getInitialResults(Key{"x"}, window);
    ASSERT_EQ(hits.size(), 2 * SearchResultsController::getCapSize());
    EXPECT_EQ(hits.begin()->first, VirtualPosition(10000, 0));
    EXPECT_EQ(hits.rbegin()->first, VirtualPosition(19999, 0));
}

void expectInterrupted(const SearchMatch& match)
{
    EXPECT_EQ(match.status, utils::algorithm::SEARCH_INTERRUPTED);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(0, 0));
    EXPECT_EQ(match.length, 0u);
    EXPECT_EQ(sigIntReceived, 0); // cleared on the way out
}

TEST_F(FastSearchTest, SigIntSetBeforeTheLoopStopsTheSearchAtOnce)
{
    open(std::string(400000, 'y') + "needle", {0, 0});
    auto search = engine(U"needle");
    sigIntReceived = 1;
    expectInterrupted(next(*search, utils::DOWN));
    SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
    EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
}

TEST_F(FastSearchTest, SigIntWhileTheSearchRunsStopsItAndForgetsThePattern)
{
    // The flag comes while the search reads its first chunks, far from the
    // needle.
    open(std::string(3000000, 'y') + "needle", {0, 0});
    auto search = engine(U"needle");
    search->chunkDelayMilliseconds = 1;
    std::atomic<int> chunks{0};
    search->onChunk = [&](uint64_t, uint64_t) {
        if (++chunks == 3)
        {
            sigIntReceived = 1;
        }
    };
    SearchMatch match = next(*search, utils::DOWN);
    search->onChunk = nullptr;
    expectInterrupted(match);
    EXPECT_TRUE(SearchResultsController::getInitialResults(Key{"needle"}, window).empty());
    SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
    EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));

    // The next call on the same engine searches the whole file again.
    search->chunkDelayMilliseconds = 0;
    SearchMatch again = next(*search, utils::DOWN);
    EXPECT_EQ(again.status, utils::algorithm::SEARCH_FINISHED);
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.position, VirtualPosition(3000000, 0));
}

TEST_F(FastSearchTest, SigBusEndsTheSearchAsFailedAndClearsTheFlags)
{
    open(std::string(100000, 'y') + "needle", {0, 0});
    auto search = engine(U"needle");
    sigBusReceived = 1;
    SearchMatch match = next(*search, utils::DOWN);
    EXPECT_EQ(match.status, utils::algorithm::SEARCH_FILE_UNAVAILABLE);
    EXPECT_FALSE(match.found);
    EXPECT_EQ(sigBusReceived, 0);
    SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
    EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
}

TEST_F(FastSearchTest, EscCancelsOnlyOnceAHitIsShownAndReturnsThatHit)
{
    // Hits near the cursor, then a long stretch without any.
    std::string content = std::string(100, 'z') + "needle" + std::string(1000000, 'z');
    open(content, {0, 0});
    auto search = engine(U"needle");
    search->chunkDelayMilliseconds = 1;
    // Esc typed again and again while chunks are read, from the first one
    // on: ignored while no hit is shown, then it cancels.
    std::atomic<int> chunks{0};
    search->onChunk = [&](uint64_t, uint64_t) {
        if (chunks++ % 30 == 0)
        {
            terminal->type("\x1b");
        }
    };
    SearchMatch match = next(*search, utils::DOWN);
    search->onChunk = nullptr;
    ASSERT_EQ(match.status, utils::algorithm::SEARCH_CANCELLED);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(100, 0));
    EXPECT_EQ(match.length, 6u);
    SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
    EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
    EXPECT_TRUE(SearchResultsController::getInitialResults(Key{"needle"}, window).empty());

    // The next call on the same engine searches again, from the start.
    SearchMatch again = next(*search, utils::DOWN);
    EXPECT_EQ(again.status, utils::algorithm::SEARCH_FINISHED);
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.position, VirtualPosition(100, 0));
    EXPECT_TRUE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
}

TEST_F(FastSearchTest, EditedRegionsTaskFindsHitsInsideAndAcrossInsertedText)
{
    std::string content;
    for (int i = 0; content.size() < 3000; ++i)
    {
        content += "row " + std::to_string(i) + "\n";
    }
    content.replace(197, 3, "nee");
    open(content, {0, 0});
    insert(100, "xx needle xx"); // inside an insertion
    insert(200, "dle");          // starts in the file, ends inside an insertion
    std::string longRun(2500, '-');
    longRun.replace(1021, 6, "needle"); // across the edge of the first 1 KiB piece
    insert(1000, longRun);

    auto search = engine(U"needle");
    std::future<void> task = std::async(std::launch::async, [&]() { search->searchBetweenNewChanges(); });
    task.get();
    EXPECT_TRUE(search->isSecondarySearchDone());
    const auto secondary = SearchResultsController::getSecondaryResults(Key{"needle"}, window);
    std::set<VirtualPosition> found;
    for (const auto& [position, length] : secondary)
    {
        EXPECT_EQ(length, 6u);
        found.insert(position);
    }
    EXPECT_EQ(found, (std::set<VirtualPosition>{{100, 3}, {197, 0}, {1000, 1021}}));
}

// A pattern too costly on inserted text ends the search with the message,
// as on the file's own text: its hits there are never silently missing.
TEST_F(FastSearchTest, APatternTooCostlyOnInsertedTextEndsTheSearchWithTheMessage)
{
    std::string content;
    for (int i = 0; content.size() < 3000; ++i)
    {
        content += "row " + std::to_string(i) + "\n";
    }
    open(content, {0, 0});
    insert(100, std::string(80, 'a') + "bc");
    auto search = engine(U"(a|aa)*c");
    std::string message;
    try
    {
        next(*search, utils::DOWN);
    }
    catch (const std::exception& failure)
    {
        message = failure.what();
    }
    EXPECT_EQ(message.rfind("The pattern is too costly on this text", 0), 0u) << message;
}

TEST_F(FastSearchTest, EditedRegionsTaskEndsAtOnceWithoutEdits)
{
    open("needle and needle\n", {0, 0});
    auto search = engine(U"needle");
    std::async(std::launch::async, [&]() { search->searchBetweenNewChanges(); }).get();
    EXPECT_TRUE(search->isSecondarySearchDone());
    EXPECT_TRUE(SearchResultsController::getSecondaryResults(Key{"needle"}, window).empty());
}

// A search for another pattern in between does not make this pattern skip
// what was edited since its own last search.
TEST_F(FastSearchTest, EachPatternSearchesTheTextEditedSinceItsOwnLastSearch)
{
    open("hello world\n", {0, 0});
    EXPECT_FALSE(next(*engine(U"zzz"), utils::DOWN).found);
    const std::vector<char> typed{'z', 'z', 'z'};
    orchestrator->addChanges(window, main->getStorage(), {0, 0}, typed, typed.size(), false, std::nullopt,
                             std::nullopt);
    EXPECT_TRUE(next(*engine(U"hello"), utils::DOWN).found);
    const SearchMatch match = next(*engine(U"zzz"), utils::DOWN);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(0, 0));
    EXPECT_EQ(match.length, 3u);
}

TEST_F(FastSearchTest, AFileShorterThanThePatternIsSearchedOnceItGrew)
{
    open("nee", {0, 0});
    auto search = engine(U"needle");
    std::atomic<bool> grown{false};
    search->onChunk = [&](uint64_t, uint64_t) {
        if (!grown.exchange(true))
        {
            appendToFile("dle");
        }
    };
    const SearchMatch match = next(*search, utils::DOWN);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(0, 0));
    EXPECT_EQ(match.length, 6u);
}

// A few bytes appended while the file is searched: only the new tail and
// the bytes before it that a hit across the old end may start in are read
// again, not the whole file.
TEST_F(FastSearchTest, AFileThatGrewDuringTheSearchHasOnlyItsTailSearched)
{
    const uint64_t oldSize = 20004;
    open(std::string(oldSize - 4, 'y') + "need", {0, 0});
    auto search = engine(U"needle");
    std::mutex chunksMutex;
    std::vector<std::pair<uint64_t, uint64_t>> pastOldEnd;
    std::atomic<bool> grown{false};
    search->onChunk = [&](uint64_t start, uint64_t length) {
        if (!grown.exchange(true))
        {
            appendToFile("le");
        }
        if (start + length > oldSize)
        {
            std::lock_guard<std::mutex> guard(chunksMutex);
            pastOldEnd.emplace_back(start, length);
        }
    };
    const SearchMatch match = next(*search, utils::DOWN);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.position, VirtualPosition(oldSize - 4, 0));
    const uint64_t overlap = utils::algorithm::SearchZooKeeper::CHUNK_OVERLAP;
    EXPECT_EQ(pastOldEnd, (std::vector<std::pair<uint64_t, uint64_t>>{{oldSize - overlap, overlap + 2}}));
}

TEST_F(FastSearchTest, CtrlCStopsTheSearchOfAGrownTail)
{
    const uint64_t oldSize = 5000;
    open(std::string(oldSize, 'y'), {0, 0});
    auto search = engine(U"needle");
    search->chunkDelayMilliseconds = 1;
    std::atomic<bool> grown{false};
    std::atomic<int> tailChunks{0};
    search->onChunk = [&](uint64_t start, uint64_t length) {
        if (!grown.exchange(true))
        {
            appendToFile(std::string(3000000, 'y') + "needle");
        }
        if (start + length > oldSize && ++tailChunks == 20)
        {
            sigIntReceived = 1;
        }
    };
    const SearchMatch match = next(*search, utils::DOWN);
    EXPECT_EQ(match.status, utils::algorithm::SEARCH_INTERRUPTED);
    // About 3,000 chunks of the tail were left.
    EXPECT_LT(tailChunks, 200);
}

// The file cut short or removed while it is searched: bytes that were not
// read are never searched, and the search ends with a failure that names
// the cause (the key loop shows it); the editor is not asked to end.
TEST_F(FastSearchTest, AChunkThatCannotBeReadEndsTheSearchWithItsCause)
{
    struct Case
    {
        std::function<void(const std::string&)> mishap;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {[](const std::string& file) { fs::resize_file(file, 2000); }, "became shorter"},
        {[](const std::string& file) { fs::remove(file); }, "don't exist"},
    };
    for (const auto& c : cases)
    {
        std::string content;
        while (content.size() < 200000)
        {
            content += "a line with a needle in it\n";
        }
        open(content, {0, 0});
        auto search = engine(U"needle");
        search->chunkDelayMilliseconds = 1;
        std::atomic<bool> happened{false};
        search->onChunk = [&](uint64_t, uint64_t) {
            if (!happened.exchange(true))
            {
                c.mishap(path);
            }
        };
        std::string message;
        try
        {
            next(*search, utils::DOWN);
        }
        catch (const std::exception& failure)
        {
            message = failure.what();
        }
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_FALSE(exitOstrel);
        SearchResultsController store(Key{"needle"}, main->getStorage(), orchestrator, window, cursor);
        EXPECT_FALSE(store.isSearchAlreadyPerformed(Key{"needle"}, window));
        TearDown();
    }
}

// A failure while matching (memory running out in a chunk's decoding, an
// error of the regex engine), in the file's text or in inserted text, ends
// the search with "Search failed:" and its cause, never as a search that
// found nothing; the next search looks at every text again.
TEST_F(FastSearchTest, AFailureWhileMatchingEndsTheSearchWithItsCause)
{
    struct Case
    {
        std::string name;
        std::function<void()> failure;
        std::string message;
        bool inInsertedText;
    };
    const std::vector<Case> cases = {
        {"memory, file", [] { throw std::bad_alloc(); }, "Search failed: std::bad_alloc", false},
        {"engine, file", [] { throw utils::exception::OstrelRuntimeException("bad offset value"); },
         "Search failed: bad offset value", false},
        {"memory, inserted text", [] { throw std::bad_alloc(); }, "Search failed: std::bad_alloc", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string content;
        while (content.size() < 20000)
        {
            content += "a line of text\n";
        }
        open(content, {0, 0});
        insert(5000, "inserted needle");
        auto search = engine(U"needle");
        search->onMatch = [&](std::string_view text) {
            if (!c.inInsertedText || text.find("inserted") != std::string_view::npos)
            {
                c.failure();
            }
        };
        std::string message;
        try
        {
            const SearchMatch match = next(*search, utils::DOWN);
            message = match.found ? "a hit" : "nothing was found";
        }
        catch (const std::exception& failure)
        {
            message = failure.what();
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        search->onMatch = nullptr;
        expectSearchedAgain(*search, {5000, 9});
        TearDown();
    }
}

// ctrl+c that cuts the matching of the only chunk short ends the search as
// interrupted: a chunk cut short never counts as searched (no "Nothing was
// found" for it, no hit missing for n later), and the next search looks at
// it again.
TEST_F(FastSearchTest, AChunkThatCtrlCCutShortNeverCountsAsSearched)
{
    open("a short file with a needle in it\n", {0, 0});
    auto search = engine(U"needle");
    search->onMatch = [](std::string_view) { sigIntReceived = 1; };
    expectInterrupted(next(*search, utils::DOWN));
    search->onMatch = nullptr;
    expectSearchedAgain(*search, {20, 0});
}

// A pattern that hits at every position of a long line (a one-line JSON of
// some MiB): the first hit shows and a stop request (ctrl+c) ends the search,
// however long the chunks are. Each chunk keeps only the hits that the
// search can record, never millions of them: storing those made the stop
// wait for seconds, and matching a whole chunk for them made the pattern
// count as too costly before any hit showed.
TEST_F(FastSearchTest, AnEveryPositionPatternShowsItsFirstHitSoonAndStopsSoon)
{
    std::string objects;
    for (int i = 1; i <= 100; ++i)
    {
        objects += R"({"id":)" + std::to_string(i) + R"(,"name":"item)" + std::to_string(i) +
                   R"(","val":0.5,"tags":["x","y"],"ok":true},)";
    }
    std::string json = "[";
    json.reserve((8u << 20) + objects.size());
    while (json.size() < (8u << 20))
    {
        json += objects;
    }
    json.back() = ']';
    open(json, {0, 0}, "4MB");
    auto search = engine(U"(?=a?)\\w*");
    std::atomic<bool> ended{false};
    bool hitShown = false;
    std::thread watcher([&]() {
        while (!ended && SearchResultsController::getInitialResults(Key{"(?=a?)\\w*"}, window).empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hitShown = !ended;
        sigIntReceived = 1;
    });
    SearchMatch match;
    std::string failure;
    try
    {
        match = next(*search, utils::DOWN);
    }
    catch (const std::exception& error)
    {
        failure = error.what();
    }
    ended = true;
    watcher.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(hitShown);
    EXPECT_EQ(match.status, utils::algorithm::SEARCH_INTERRUPTED);
    EXPECT_EQ(match.position, VirtualPosition(0, 0));
    // The cap, and the hits of the overlap with the chunk before.
    EXPECT_LT(search->mostHitsKept, 2 * SearchResultsController::getCapSize());
}

// The file replaced on disk by a shorter one after the search began from a
// cursor near its old end: whether a redraw took the new file in first or
// the search does, the search reads the document as it is now.
TEST_F(FastSearchTest, AFileReplacedByAShorterOneIsSearchedAsTheDocumentNowIs)
{
    for (const bool redrawFirst : {false, true})
    {
        SCOPED_TRACE(redrawFirst ? "a redraw reloaded the document first" : "the search reloads the document");
        std::string longer;
        for (int i = 1; i <= 200; ++i)
        {
            longer += "    line " + std::to_string(i) + " text\n";
        }
        open(longer, {longer.size() - 1, 0});
        auto search = engine(U"line 3");
        std::string shorter;
        for (int i = 1; i <= 5; ++i)
        {
            shorter += "    line " + std::to_string(i) + " text\n";
        }
        std::ofstream(path + ".new", std::ios::binary) << shorter;
        // Newer than the file it replaces, older than the search.
        fs::last_write_time(path + ".new", fs::last_write_time(path) + std::chrono::milliseconds(1));
        fs::rename(path + ".new", path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (redrawFirst)
        {
            ASSERT_TRUE(main->getStorage()->reload(false).has_value());
        }
        SearchMatch match;
        ASSERT_NO_THROW(match = next(*search, utils::DOWN));
        EXPECT_TRUE(match.found);
        EXPECT_EQ(match.position, VirtualPosition(shorter.find("line 3"), 0));
        EXPECT_EQ(main->getStorage()->getSize(), shorter.size());
        search.reset();
        TearDown();
    }
}

// A search of a file deleted on disk fails with the cause, and neither makes
// the file again nor changes the document.
TEST_F(FastSearchTest, ASearchOfADeletedFileFailsWithoutMakingItAgain)
{
    open("a line with a needle in it\n", {0, 0});
    fs::remove(path);
    std::string message;
    try
    {
        auto search = engine(U"needle");
        next(*search, utils::DOWN);
    }
    catch (const std::exception& failure)
    {
        message = failure.what();
    }
    EXPECT_NE(message.find("is not available anymore"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(main->getStorage()->getSize(), 27u);
}
} // namespace
} // namespace ostrel::test
