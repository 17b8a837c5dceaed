/*
 * Stashes a window's edits to disk and loads them back, checking what is restored, what is refused
 * and that the stash itself stays as it was. dumpCache writes the edits as records into a
 * directory named after the window, together with a list of them, _m.oxl. Loading happens while an
 * orchestrator is built, if the options name a session, so setOptions has to come before cacheOn
 * or cacheOff, and a refusal is an exception out of the construction. Some tests stash real edits;
 * others write records by hand, close them with seal and may then damage them.
 */
#include "core/Exceptions.h"
#include "core/ProgramOptionsParser.h"
#include "document/StorageRecords.h"
#include "core/StashManifest.h"
#include "document/FilePrintingStorage.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestrator.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using printer::FilePrintingStorage;
using printer::MemoryPrintingStorage;
using printer::PrintingOrchestrator;
using printer::PrintingStorageInterface;
using utils::storage::StorageRecords;
using utils::StashManifest;
using utils::datatypes::COLOR;
using utils::exception::OstrelFileConcurrentlyModifiedException;
using utils::exception::OstrelInvalidArgumentException;
using utils::exception::OstrelRuntimeException;
using utils::storage::AbstractStorage;
using utils::storage::FileStorageFactory;
using Range = PrintingOrchestrator::Range;

// One value in three roles: the window's id, the session id on the command line and the name of
// the window's directory.
const std::string ID = "00112233445566778899aabbccddeeff";
// The newline is byte 11, so {12, 0} is the position behind the file, where appended bytes go.
const std::string FILE_TEXT = "hello world\n"; // 12 bytes

// An edited file held in memory, with a write time the test chooses, so that its age against the
// records does not depend on the disk.
std::shared_ptr<AbstractStorage> storageAt(const std::string& content, std::chrono::nanoseconds modified)
{
    std::stringstream source(content);
    return std::make_shared<utils::storage::InMemoryStorage>("document", source, modified);
}

std::chrono::nanoseconds systemNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

// A cache whose insertions fail at one offset, as an exhausted memory would.
class FailingMemoryStorage : public MemoryPrintingStorage
{
public:
    // failAt is a file offset, the first half of a position.
    explicit FailingMemoryStorage(uint64_t failAt) : failAt(failAt) {}
    void addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                         uint64_t n) override
    {
        // Throws before the base class is called, so nothing of the run at this offset is stored;
        // runs at other offsets go through.
        if (pos.first == failAt)
        {
            throw std::bad_alloc();
        }
        MemoryPrintingStorage::addToNewChanges(window, pos, bytes, n);
    }

private:
    uint64_t failAt;
};

// A second actor that puts another record in place of a record of the
// stash whenever the name is opened through the factory.
class SwappingFactory : public FileStorageFactory
{
public:
    // The record is replaced just before its storage is handed out, so a reader that checks the
    // bytes and then opens the name here gets other bytes than those it checked.
    std::shared_ptr<AbstractStorage> getStorage(const std::string& name, const Uuid& window) override
    {
        if (name.ends_with("/5.oxl"))
        {
            const std::vector<char> other{'E', 'V', 'I', 'L'};
            // Calls the base class by name: through this override the call would come back here
            // again and again without end.
            StorageRecords::serialize(5, other, FileStorageFactory::getStorage(name, window));
        }
        return FileStorageFactory::getStorage(name, window);
    }
};

// Fixture with one temporary store, one window and one edited file. A start without a session id
// makes edits and stashes them; a start with one loads them while the orchestrator is built.
class StashAndLoadTest : public ::testing::Test
{
protected:
    StashAndLoadTest()
    {
        // Group and others may pass through the directory but not list it. The test that runs its
        // load as another user needs this to reach the window's directory.
        fs::permissions(store.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        setOptions(std::nullopt, false);
    }
    // The parsed options belong to the parser class and outlive the fixture; a session id left
    // there could make a later test load a stash.
    ~StashAndLoadTest() override { utils::ProgramOptionsParser::clear(); }

    // The command line of a start: the storage directory, with or without
    // a session id and --force.
    void setOptions(std::optional<std::string> session, bool force)
    {
        // Options of the call before must not stay, as a test switches between a session, none and
        // --force.
        utils::ProgramOptionsParser::clear();
        std::vector<std::string> arguments{"ostrel", "file", "--storage=" + store.path};
        if (session)
        {
            arguments.push_back("--sessionId=" + *session);
        }
        if (force)
        {
            arguments.push_back("--force");
        }
        // The pointers lead into the strings of arguments, so they are gathered after the last
        // push_back, which could move the strings.
        std::vector<char*> argv;
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        ASSERT_EQ(utils::ProgramOptionsParser::parseArguments(static_cast<int>(argv.size()), argv.data()), 0);
        configuration->overrideConfiguration();
    }

    std::string windowDirectory() const { return store.path + "/" + ID; }

    // An orchestrator as the program builds it with the cache on.
    std::shared_ptr<TestOrchestrator> cacheOn(const std::shared_ptr<AbstractStorage>& main)
    {
        // The memory storage comes first and the file storage second; cacheOff passes the file
        // storage alone, as the first.
        return std::make_shared<TestOrchestrator>(factory, std::make_shared<MemoryPrintingStorage>(),
                                                  std::make_shared<FilePrintingStorage>(factory), nullptr, nullptr,
                                                  main);
    }
    std::shared_ptr<TestOrchestrator> cacheOff(const std::shared_ptr<AbstractStorage>& main,
                                               std::shared_ptr<PrintingStorageInterface> primary = nullptr)
    {
        if (!primary)
        {
            primary = std::make_shared<FilePrintingStorage>(factory);
        }
        return std::make_shared<TestOrchestrator>(factory, primary, nullptr, nullptr, nullptr, main);
    }

    std::string merged(PrintingOrchestrator& orchestrator, const std::shared_ptr<AbstractStorage>& main)
    {
        // The first byte of the document can be deleted, so the reading starts at the first
        // position still valid. The 1000 bytes asked for are more than the longest text of these
        // tests.
        auto start = orchestrator.getFirstValidPosition(window);
        return orchestrator.getContinousCharactersAsString(start, 1000, main, window, false, {}).first;
    }

    // Opens a file of the window directory through the plain factory and lets write fill it,
    // creating the directory first. The name is free, so a test can also make leftovers such as
    // 9.oxl.tmp.
    void writeRecord(const std::string& name, const std::function<void(std::shared_ptr<AbstractStorage>)>& write)
    {
        fs::create_directories(windowDirectory());
        fs::permissions(windowDirectory(), fs::perms::owner_all);
        write(factory->getStorage(windowDirectory() + "/" + name, window));
    }

    void writeRun(uint64_t offset, const std::string& bytes)
    {
        // The offset is stored twice, in the name and in the record, and a stash in which the two
        // differ is refused.
        writeRecord(std::to_string(offset) + ".oxl", [&](auto storage) {
            StorageRecords::serialize(offset, std::vector<char>(bytes.begin(), bytes.end()), storage);
        });
    }

    // Closes a stash of the records written by hand: their list, as a
    // stash writes it last.
    void seal(const std::vector<std::string>& names)
    {
        std::vector<StashManifest::Entry> entries;
        for (const auto& name : names)
        {
            // The entry is taken from the record as it is on disk now, so seal has to follow the
            // last write. A record changed afterwards no longer matches its entry.
            entries.push_back(StashManifest::readRecord(windowDirectory(), name).entry);
        }
        writeFile(windowDirectory() + "/_m.oxl", StashManifest::format(entries));
    }

    // Every file of the window directory with its content.
    std::map<std::string, std::string> contents() const
    {
        // Keyed by name, so comparing two of these maps finds files added, removed and changed. A
        // directory has no content to read and is entered under a fixed text.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(windowDirectory()))
        {
            files[entry.path().filename()] = entry.is_directory() ? "<folder>" : readFile(entry.path());
        }
        return files;
    }

    // Expects the load of the session to be refused with a message that
    // starts with the given text, with the cache on and off, and the
    // change store left as it was.
    void expectRefused(const std::string& message)
    {
        // The store before the first load. Each refused load is compared with it, as a load may
        // neither repair nor clear a stash it refuses.
        const auto before = contents();
        setOptions(ID, false);
        for (bool cache : {true, false})
        {
            try
            {
                // Building is enough to load, so the object is dropped at once.
                cache ? cacheOn(main) : cacheOff(main);
                // ADD_FAILURE lets the loop go on, so the other cache setting is tried as well.
                ADD_FAILURE() << "a damaged stash was loaded, cache " << cache;
            }
            catch (const OstrelInvalidArgumentException& error)
            {
                EXPECT_TRUE(std::string(error.what()).starts_with(message)) << error.what();
            }
            EXPECT_EQ(contents(), before) << "the store changed, cache " << cache;
        }
    }

    // Declared first, so it is set up before the members below and taken down after them.
    StorageEnvironment environment;
    StorageTempDir store;
    std::shared_ptr<FileStorageFactory> factory = std::make_shared<FileStorageFactory>();
    Uuid window{ID};
    // The edited file, older than every record the tests write.
    std::shared_ptr<AbstractStorage> main = storageAt(FILE_TEXT, systemNow() - std::chrono::hours(1));
};

TEST_F(StashAndLoadTest, StashedEditsLoadBackIntoANewOrchestratorWithTheCacheOnAndOff)
{
    auto first = cacheOn(main);
    auto insert = [&](VirtualPosition at, const std::string& text) {
        first->addChanges(window, main, at, std::vector<char>(text.begin(), text.end()), text.size(), false,
                          std::nullopt, std::nullopt);
    };
    // Each text goes in front of the file byte at its offset: ABC before the space at 5, < before
    // h. After the removals the file keeps h, l, o and all from the space on, and the run at 12
    // keeps X and Z.
    insert({5, 0}, "ABC");
    insert({12, 0}, "XYZ"); // appended after the file's last byte
    insert({0, 0}, "<");
    first->removeCharacters(window, main, VirtualPosition{12, 1}, VirtualPosition{12, 2}, false, std::nullopt,
                            std::nullopt); // Y
    first->removeCharacters(window, main, VirtualPosition{1, 0}, VirtualPosition{3, 0}, false, std::nullopt,
                            std::nullopt); // "el"
    // Three coloured chunks and one string. The second chunk overlaps the first and the third
    // spans the deleted Y, yet together they make one colours record, which counts 1.
    first->highlightSelection({{2, 0}, {5, 1}}, window, {COLOR::RED_BACKGROUND});
    first->highlightTextChunk({{3, 0}, {5, 2}}, window);
    first->highlightTextChunk({{12, 0}, {12, 3}}, window);
    first->highlightText(U"wor", {COLOR::BLUE_BACKGROUND}, window);
    const std::string expected = "<hloABC world\nXZ";
    ASSERT_EQ(merged(*first, main), expected);

    // 3 deleted bytes, runs of 3 + 3 + 1 bytes, one colours record.
    EXPECT_EQ(first->dumpCache(window, main), 3u + 7u + 1u);
    // The first stash of the window is its generation 1.
    for (const char* name : {"s1-0.oxl", "s1-5.oxl", "s1-12.oxl", "s1-_c.oxl", "s1-_d.oxl"})
    {
        EXPECT_TRUE(fs::exists(windowDirectory() + "/" + name)) << name;
    }

    // Compares a loaded orchestrator with the one that made the stash, by text, positions, counts
    // and colours. The 7 bytes of new changes still include the deleted Y, as a removal inside a
    // run marks its bytes and does not take them out; Y is counted among the 3 deleted bytes too.
    auto check = [&](TestOrchestrator& loaded) {
        EXPECT_EQ(merged(loaded, main), expected);
        EXPECT_EQ(loaded.getChangesPositions(window), first->getChangesPositions(window));
        EXPECT_EQ(loaded.getDeletionsPositions(window), first->getDeletionsPositions(window));
        EXPECT_EQ(loaded.getReverseDeletionsPositions(window), first->getReverseDeletionsPositions(window));
        EXPECT_EQ(loaded.getTotalBytesOfNewChanges(window), 7u);
        EXPECT_EQ(loaded.getTotalBytesOfDeletions(window), 3u);
        EXPECT_EQ(loaded.getHighlitedTextChunks(window), first->getHighlitedTextChunks(window));
        EXPECT_EQ(loaded.getHighlightedStrings(window), first->getHighlightedStrings(window));
    };

    setOptions(ID, false);
    auto second = cacheOn(main);
    check(*second);
    // Without a session id nothing is loaded.
    setOptions(std::nullopt, false);
    // The stash is still on disk here, so it is the missing session id that keeps the count at 0.
    EXPECT_EQ(cacheOn(main)->getTotalBytesOfNewChanges(window), 0u);

    // With the cache off the loaded runs become working runs of their own:
    // loading, typing into the window and clearing it as a save does leave
    // the stash as it was stashed, and every later load gives it back.
    const auto stashed = contents();
    setOptions(ID, false);
    // Twice, as a load that used up the records would still pass the first time.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        check(*cacheOff(main));
        EXPECT_EQ(contents().count("s1-5.oxl"), 1u);
    }
    auto third = cacheOff(main);
    // Position {5, 1} is inside the loaded run, between A and B. If the working run shared its
    // file with the stashed record, this edit would write into the stash.
    third->addChanges(window, main, {5, 1}, {'Q'}, 1, false, std::nullopt, std::nullopt);
    EXPECT_EQ(merged(*third, main), "<hloAQBC world\nXZ");
    auto now = contents();
    for (const auto& [name, content] : stashed)
    {
        // A stashed file that is gone reads as an empty text here and fails too. Files that the
        // typing adds are not looked at.
        EXPECT_EQ(now[name], content) << name << " changed under the typing";
    }
    third->removeChangesRelatedToWindow(window);
    now = contents();
    for (const auto& [name, content] : stashed)
    {
        EXPECT_EQ(now[name], content) << name << " changed under the clearing";
    }
    check(*cacheOff(main));
    check(*cacheOn(main));
}

TEST_F(StashAndLoadTest, EditsMadeWithTheCacheOffAreStashedAndLoadBackWithTheCacheOnAndOff)
{
    // The edits go to the file storage here, so the stash is made without a memory storage holding
    // them.
    auto first = cacheOff(main);
    first->addChanges(window, main, {5, 0}, {'A', 'B', 'C'}, 3, false, std::nullopt, std::nullopt);
    first->addChanges(window, main, {12, 0}, {'Z'}, 1, false, std::nullopt, std::nullopt);
    first->removeCharacters(window, main, VirtualPosition{1, 0}, VirtualPosition{3, 0}, false, std::nullopt,
                            std::nullopt);
    const std::string expected = "hloABC world\nZ";
    ASSERT_EQ(merged(*first, main), expected);
    // 2 deleted bytes and runs of 3 + 1. There are no colours, so no 1 is added for them.
    EXPECT_EQ(first->dumpCache(window, main), 2u + 4u);

    setOptions(ID, false);
    EXPECT_EQ(merged(*cacheOn(main), main), expected);
    EXPECT_EQ(merged(*cacheOff(main), main), expected);
}

TEST_F(StashAndLoadTest, StashCountsAndWritesOnlyWhatTheWindowHas)
{
    auto orchestrator = cacheOn(main);
    // Without edits nothing is written, not even the directory.
    EXPECT_EQ(orchestrator->dumpCache(window, main), 0u);
    EXPECT_FALSE(fs::exists(windowDirectory()));

    // An empty deletions table is written all the same; strings alone
    // count one.
    orchestrator->setDeletionsForLoading(window, {});
    orchestrator->highlightText(U"x", {COLOR::RED_BACKGROUND}, window);
    EXPECT_EQ(orchestrator->dumpCache(window, main), 1u);
    // 8 bytes of marker length, 7 of marker and 8 of interval count, with no interval behind them,
    // make 23.
    EXPECT_EQ(fs::file_size(windowDirectory() + "/s1-_d.oxl"), 23u);
    EXPECT_TRUE(fs::exists(windowDirectory() + "/s1-_c.oxl"));
    EXPECT_TRUE(fs::exists(windowDirectory() + "/_m.oxl"));
    // The deletions, the colours and the list, with no temporary file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(windowDirectory()), fs::directory_iterator()), 3);
}

TEST_F(StashAndLoadTest, RecordsOlderThanTheFileAreRefusedUnlessForced)
{
    writeRun(3, "ab");
    seal({"3.oxl"});
    // One hour ahead of the clock, so the record just written is older than the file. seal lists
    // records without saying which file they were made over, so here their age decides.
    auto newer = storageAt(FILE_TEXT, systemNow() + std::chrono::hours(1));
    setOptions(ID, false);
    try
    {
        cacheOn(newer);
        FAIL() << "loaded records older than the file";
    }
    catch (const OstrelFileConcurrentlyModifiedException& error)
    {
        EXPECT_STREQ(error.what(), ("Can't load changes for window : " + ID +
                                    ". Looks like file was modified after. Use --force. ")
                                       .c_str());
    }

    setOptions(ID, true);
    auto forced = cacheOn(newer);
    EXPECT_EQ(forced->getNumberOfChangesBytesAtPos(3, window), 2u);
    // Both bytes stand before file byte 3: hel, ab, lo.
    EXPECT_EQ(merged(*forced, newer), "helablo world\n");
}

TEST_F(StashAndLoadTest, AStashLoadsOnlyOverTheFileItWasMadeOver)
{
    // 200 bytes: an insertion near the start, a deletion near the end.
    std::string text;
    // Each line has 20 bytes, so ten make 200.
    for (int i = 0; i < 10; ++i)
    {
        text += "line " + std::to_string(i) + " of the notes\n";
    }
    const auto modified = systemNow() - std::chrono::hours(1);
    const auto file = [&](const std::string& name, const std::string& content, std::chrono::nanoseconds time) {
        std::stringstream source(content);
        return std::make_shared<utils::storage::InMemoryStorage>(name, source, time);
    };
    auto made = file("/p1/notes.txt", text, modified);
    auto first = cacheOn(made);
    // The edits lie at 5 and at 150 to 152. The cases below choose the byte they change by its
    // distance to these.
    first->addChanges(window, made, {5, 0}, {'M', 'Y'}, 2, false, std::nullopt, std::nullopt);
    first->removeCharacters(window, made, VirtualPosition{150, 0}, VirtualPosition{152, 0}, false, std::nullopt,
                            std::nullopt);
    // 2 inserted and 2 deleted bytes.
    ASSERT_EQ(first->dumpCache(window, made), 4u);

    const auto changed = [&](uint64_t at, char byte) {
        std::string copy = text;
        copy[at] = byte;
        return copy;
    };
    const std::string refused = "Can't load changes for window : " + ID + ". ";
    const std::string modifiedAfter = refused + "Looks like file was modified after: ";
    struct Case
    {
        const char* name;
        std::shared_ptr<AbstractStorage> over;
        std::string message; // how the refusal begins; empty: it loads
    };
    // Name, size, write time and the bytes near the edits count, but not the whole file: byte 80
    // is far from both edits and may change unseen, while 7 and 153 may not. The header adds 9
    // bytes, from 200 to 209. The backup differs in its time and in byte 7 and is reported by its
    // time, so the time is looked at before the bytes.
    const Case cases[] = {
        {"the same file", file("/p1/notes.txt", text, modified), ""},
        {"a byte far from every edit", file("/p1/notes.txt", changed(80, '#'), modified), ""},
        {"a line put before it", file("/p1/notes.txt", "# header\n" + text, modified),
         modifiedAfter + "size 200 bytes then, 209 now. Use --force. "},
        {"a byte next to an edit, the size and the time kept", file("/p1/notes.txt", changed(7, '#'), modified),
         modifiedAfter + "the bytes next to the edits differ. Use --force. "},
        {"a byte next to a deletion", file("/p1/notes.txt", changed(153, '#'), modified),
         modifiedAfter + "the bytes next to the edits differ. Use --force. "},
        {"written again, the same bytes", file("/p1/notes.txt", text, modified + std::chrono::seconds(1)),
         modifiedAfter + "write time "},
        {"a backup of an older time", file("/p1/notes.txt", changed(7, '#'), modified - std::chrono::hours(1)),
         modifiedAfter + "write time "},
        {"a copy under another name", file("/p2/notes.txt", text, modified),
         refused + "The changes were stashed over another file: made over /p1/notes.txt, not /p2/notes.txt. "
                   "Use --force. "},
    };
    for (const auto& [name, over, message] : cases)
    {
        SCOPED_TRACE(name);
        setOptions(ID, false);
        if (message.empty())
        {
            // The edits where they were, over the file's bytes.
            auto loaded = cacheOn(over);
            // Both sides read over the same file, changed byte included, so a difference could
            // come from the edits alone.
            EXPECT_EQ(merged(*loaded, over), merged(*first, over));
            EXPECT_EQ(loaded->getChangesPositions(window), first->getChangesPositions(window));
            EXPECT_EQ(loaded->getDeletionsPositions(window), first->getDeletionsPositions(window));
        }
        else
        {
            try
            {
                cacheOn(over);
                ADD_FAILURE() << "loaded over another file";
            }
            catch (const OstrelFileConcurrentlyModifiedException& error)
            {
                // The write times in the middle vary, so the message is checked at its two ends.
                EXPECT_TRUE(std::string(error.what()).starts_with(message)) << error.what();
                EXPECT_TRUE(std::string(error.what()).ends_with(". Use --force. ")) << error.what();
            }
        }
        // --force loads the stash over whatever file it is given.
        setOptions(ID, true);
        // The 2 bytes are the run MY, loaded whatever the file's name, size or time.
        EXPECT_EQ(cacheOn(over)->getTotalBytesOfNewChanges(window), 2u);
    }

    // A file written at a time still to come is the same file all the same:
    // its stash loads though its records are older than the file.
    fs::remove_all(windowDirectory());
    // The session id has to go first: the directory has just been removed, and a start that still
    // named the session would be refused.
    setOptions(std::nullopt, false);
    auto ahead = file("/p1/notes.txt", text, systemNow() + std::chrono::hours(1));
    auto stashed = cacheOn(ahead);
    stashed->addChanges(window, ahead, {5, 0}, {'M', 'Y'}, 2, false, std::nullopt, std::nullopt);
    stashed->dumpCache(window, ahead);
    setOptions(ID, false);
    // Age refuses a stash closed by seal, but this one was made by dumpCache over the very same
    // file.
    EXPECT_EQ(cacheOn(ahead)->getTotalBytesOfNewChanges(window), 2u);
}

TEST_F(StashAndLoadTest, RecordsBeyondTheDocumentAndFilesOutsideTheStashAreLeftOut)
{
    // A run may start anywhere from 0 up to the file's size of 12, the size included.
    writeRun(0, "A");
    writeRun(12, "Z"); // at the file's end: loaded
    writeRun(13, "Q"); // beyond it: skipped
    writeFile(windowDirectory() + "/run-7.oxl", "0xB0D5\n7\n2\nqq"); // a working run of the file store
    writeRun(3, "S"); // a record of an earlier stash that the last one does not list
    writeFile(windowDirectory() + "/8.oxl.tmp", "0xB0D5\n8\n1\nq"); // a leftover of a rewrite
    writeRecord("9.oxl.tmp", [](auto storage) { StorageRecords::serialize(9, {'a', 'b', 'c'}, storage); });
    // 31 bytes come before the run's own, so 32 leave just one of its three.
    fs::resize_file(windowDirectory() + "/9.oxl.tmp", 32); // a stash cut short before its rename
    // Four of the seven intervals can be applied. The others are dropped one by one and do not
    // refuse the load. An overlapping interval is dropped whole: {5, 0} to {7, 0} is not cut down
    // to byte 6, so the w stays in the text.
    writeRecord("_d.oxl", [](auto storage) {
        StorageRecords::serialize(PositionRanges{{{1, 0}, {2, 0}},     // "e"
                                             {{1, 1}, {3, 0}},     // inside no run: skipped
                                             {{4, 0}, {6, 0}},     // "o "
                                             {{5, 0}, {7, 0}},     // overlaps the one before: skipped
                                             {{11, 0}, {12, 0}},   // ends at the file's size
                                             {{12, 0}, {12, 1}},   // the byte appended at the end
                                             {{12, 1}, {13, 0}}},  // beyond the end: skipped
                              storage);
    });
    writeRecord("_c.oxl", [](auto storage) {
        // The run at 12 has one byte, so the chunk from {12, 0} to {12, 1} fits it, while the one
        // from {12, 1} to {13, 0} lies beyond the document and is left out.
        utils::datatypes::ColoredRanges ranges{{{{2, 0}, {4, 0}}, {7, {COLOR::RED_BACKGROUND}}},
                                               {{{12, 0}, {12, 1}}, {8, {COLOR::RED_BACKGROUND}}},
                                               {{{12, 1}, {13, 0}}, {9, {COLOR::RED_BACKGROUND}}}};
        utils::datatypes::HighlightedStrings strings{{U"lo", {3, {COLOR::BLUE_BACKGROUND}}}};
        StorageRecords::serialize(ranges, strings, 4, storage);
    });
    // 3.oxl is a whole record but not in the list, so it is not loaded. 13.oxl is listed and
    // whole, and is skipped for its offset.
    seal({"0.oxl", "12.oxl", "13.oxl", "_c.oxl", "_d.oxl"});

    setOptions(ID, false);
    auto loaded = cacheOn(main);
    EXPECT_EQ(loaded->getChangesPositions(window), (PositionRanges{{{0, 0}, {0, 1}}, {{12, 0}, {12, 1}}}));
    EXPECT_EQ(loaded->getDeletionsPositions(window),
              (PositionRanges{{{1, 0}, {2, 0}}, {{4, 0}, {6, 0}}, {{11, 0}, {12, 0}}, {{12, 0}, {12, 1}}}));
    // 1 for e, 2 for o and the space, 1 for the newline and 1 for the appended Z.
    EXPECT_EQ(loaded->getTotalBytesOfDeletions(window), 5u);
    // The A comes first, then h, l, l and world. The deletions take the other bytes of the file
    // and the Z.
    EXPECT_EQ(merged(*loaded, main), "Ahllworld");
    const auto& chunks = loaded->getHighlitedTextChunks(window);
    ASSERT_EQ(chunks.size(), 2u);
    // The first of the pair is the order number. 7 and 8 come back as stored, and 9 is gone with
    // its chunk.
    EXPECT_EQ(chunks.begin()->second.first, 7u);
    EXPECT_EQ(std::next(chunks.begin())->second.first, 8u);
    EXPECT_EQ(loaded->getHighlightedStrings(window).count(U"lo"), 1u);
    // The next coloured text takes the stored order number.
    loaded->highlightText(U"new", {COLOR::RED_BACKGROUND}, window);
    EXPECT_EQ(loaded->getHighlightedStrings(window).find(U"new")->second.first, 4u);
}

TEST_F(StashAndLoadTest, ADamagedStashIsRefusedWholeAndLeftAsItIs)
{
    // Writes bytes over a file of the window directory in place.
    auto patch = [this](const std::string& name, std::streamoff at, const std::string& bytes) {
        // Opened for reading and writing, the file is neither created nor emptied, so the bytes
        // around the patch stay as they were.
        std::fstream file(windowDirectory() + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    auto append = [this](const std::string& name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are
        // written out before the load.
        std::ofstream(windowDirectory() + "/" + name, std::ios::app | std::ios::binary) << bytes;
    };
    auto remove = [this](const std::string& name) { fs::remove(windowDirectory() + "/" + name); };
    // Writes the list again with one line changed by edit.
    auto editList = [this](const std::function<void(std::string&)>& edit) {
        std::string text = readFile(windowDirectory() + "/_m.oxl");
        edit(text);
        writeFile(windowDirectory() + "/_m.oxl", text);
    };
    struct Case
    {
        const char* name;
        // Runs after the stash is written and closed, so the list still describes the records as
        // they were before the damage.
        std::function<void()> damage;
    };
    // The patches follow the record layout: 8 bytes of marker length, the marker from 8, then for
    // a run its offset at 15, its byte count at 23 and its bytes from 31. The lowest byte of a
    // number stands first, so the byte 02 at 15 turns offset 5 into 2. The record of ABC has 34
    // bytes, and cutting it to 32 loses B and C. A deletions record has its interval count at 15.
    const Case cases[] = {
        {"a run record cut short", [&] { fs::resize_file(windowDirectory() + "/5.oxl", 32); }},
        {"a flipped marker byte", [&] { patch("5.oxl", 8, "1"); }},
        {"a flipped marker length", [&] { patch("5.oxl", 0, "\x06"); }},
        {"a huge run length", [&] { patch("5.oxl", 23, std::string(8, '\xff')); }},
        {"a run under another offset's name", [&] { patch("5.oxl", 15, "\x02"); }},
        {"a deletions record cut short", [&] { fs::resize_file(windowDirectory() + "/_d.oxl", 30); }},
        {"a huge number of intervals", [&] { patch("_d.oxl", 15, std::string(8, '\x7f')); }},
        {"a colours record cut short", [&] { fs::resize_file(windowDirectory() + "/_c.oxl", 40); }},
        // Damage that leaves every record readable.
        {"a run record removed", [&] { remove("5.oxl"); }},
        {"the deletions record removed", [&] { remove("_d.oxl"); }},
        {"the colours record removed", [&] { remove("_c.oxl"); }},
        {"a run length made shorter", [&] { patch("5.oxl", 23, "\x01"); }},
        {"a run byte changed", [&] { patch("5.oxl", 31, "Z"); }},
        {"an interval count made 0", [&] { patch("_d.oxl", 15, std::string(1, '\0')); }},
        {"junk appended to a run record", [&] { append("5.oxl", "junk"); }},
        {"junk appended to the deletions record", [&] { append("_d.oxl", std::string(32, '\0')); }},
        {"the list removed", [&] { remove("_m.oxl"); }},
        {"the list cut short", [&] { fs::resize_file(windowDirectory() + "/_m.oxl", 40); }},
        {"a line of the list removed", [&] {
             // Takes out the line from the name to its newline and leaves the record on disk. An
             // unlisted record is no reason for a refusal, as 3.oxl in the test above shows, so
             // the shortened list itself has to be noticed.
             editList([](std::string& text) { text.erase(text.find("5.oxl"), text.find('\n', text.find("5.oxl")) -
                                                                         text.find("5.oxl") + 1); });
         }},
        {"a size in the list changed", [&] {
             // Changes one digit, so the line keeps its form and just the number is wrong.
             editList([](std::string& text) { text.replace(text.find("5.oxl 3"), 7, "5.oxl 4"); });
         }},
        {"a path in the list", [&] {
             // The name now leads out of the window's directory.
             editList([](std::string& text) { text.replace(text.find("5.oxl"), 5, "../5.x"); });
         }},
        {"a listed record that is a directory", [&] {
             remove("5.oxl");
             // The listed name still exists, so looking for it is not enough; it has to be a file.
             fs::create_directory(windowDirectory() + "/5.oxl");
         }},
    };
    for (const auto& [name, damage] : cases)
    {
        SCOPED_TRACE(name);
        // Damage is not undone, so each case starts from a new directory and a new stash.
        fs::remove_all(windowDirectory());
        writeRun(2, "xy");
        writeRun(5, "ABC");
        writeRecord("_d.oxl", [](auto storage) { StorageRecords::serialize(PositionRanges{{{0, 0}, {1, 0}}}, storage); });
        writeRecord("_c.oxl", [](auto storage) {
            StorageRecords::serialize(utils::datatypes::ColoredRanges{{{{2, 0}, {4, 0}}, {7, {COLOR::RED_BACKGROUND}}}},
                                  {}, 4, storage);
        });
        seal({"2.oxl", "5.oxl", "_c.oxl", "_d.oxl"});
        damage();
        expectRefused("Can't load changes for window : " + ID + ". Damaged record");
    }
}

TEST_F(StashAndLoadTest, RecordsWithoutTheirListAreAStashNotWrittenWhole)
{
    // A stash cut short before its list, or one of an older layout.
    writeRun(2, "xy");
    // Readable records are not enough: the list is written last, so without it nothing tells
    // whether others should be there.
    writeRecord("_d.oxl", [](auto storage) { StorageRecords::serialize(PositionRanges{}, storage); });
    expectRefused("Can't load changes for window : " + ID + ". Damaged record _m.oxl : missing");

    // Working runs and leftovers of an earlier run without a stash are no
    // stash: the start says so, and loads nothing.
    fs::remove_all(windowDirectory());
    // The directory exists but holds just a working run and a temporary file, so the message
    // speaks of no stash and not of a missing list.
    fs::create_directories(windowDirectory());
    writeFile(windowDirectory() + "/run-3.oxl", "0xB0D5\n3\n1\nq");
    writeFile(windowDirectory() + "/4.oxl.tmp", "partial");
    expectRefused("Can't load changes for window : " + ID + ". No stash of it in " + store.path +
                  "/ : nothing was stashed under this id, or the stash was not written whole");
}

TEST_F(StashAndLoadTest, TheBytesAppliedAreTheBytesChecked)
{
    writeRun(5, "ABC");
    // The list is made through the plain factory, so it describes ABC, before the swapping one is
    // in play.
    seal({"5.oxl"});
    setOptions(ID, false);
    auto swapping = std::make_shared<SwappingFactory>();
    // The orchestrator and its file storage share the swapping factory, so an opening of 5.oxl
    // through either puts the other record in place first.
    auto loaded = std::make_shared<TestOrchestrator>(swapping, std::make_shared<MemoryPrintingStorage>(),
                                                     std::make_shared<FilePrintingStorage>(swapping), nullptr,
                                                     nullptr, main);
    // ABC shows that the load applied the bytes it had checked against the list. Opening the
    // record through the factory for a second reading would have met the other bytes.
    EXPECT_EQ(merged(*loaded, main), "helloABC world\n");
}

TEST_F(StashAndLoadTest, ALinkInPlaceOfARecordIsRefusedAndCreatesNothing)
{
    // The target of the link does not exist. Opening the link for writing could create it there,
    // outside the store.
    StorageTempDir outside;
    writeRun(0, "A");
    // The record is an ordinary file when it is listed, so the refusal comes from the link put in
    // its place afterwards.
    seal({"0.oxl"});
    fs::remove(windowDirectory() + "/0.oxl");
    fs::create_symlink(outside.file("0.oxl"), windowDirectory() + "/0.oxl");
    expectRefused("Can't load changes for window : " + ID + ". Damaged record 0.oxl");
    EXPECT_FALSE(fs::exists(outside.file("0.oxl")));
}

TEST_F(StashAndLoadTest, AStoreThatCannotTakeARunRefusesTheLoad)
{
    // Two whole, listed runs. The store would take the one at 2 but fails at 5, and one failure
    // refuses the load as a whole.
    writeRun(2, "xy");
    writeRun(5, "ABC");
    seal({"2.oxl", "5.oxl"});
    setOptions(ID, false);
    try
    {
        std::make_shared<TestOrchestrator>(factory, std::make_shared<FailingMemoryStorage>(5),
                                           std::make_shared<FilePrintingStorage>(factory), nullptr, nullptr, main);
        ADD_FAILURE() << "the load went on without a run";
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        // The bad_alloc of the store arrives as a refusal of the load. The message does not speak
        // of a damaged record, as the records themselves are whole.
        EXPECT_EQ(std::string(error.what()), "Can't load changes for window : " + ID + " ");
    }
    // The records stay for a later load.
    auto record = StorageRecords::deserializeChange(factory->getStorage(windowDirectory() + "/5.oxl", window));
    EXPECT_EQ(record.bytes, (std::vector<char>{'A', 'B', 'C'}));
}

TEST_F(StashAndLoadTest, AWindowDirectoryThatCannotBeReadStopsTheLoading)
{
    // The full text of the message, matched exactly in the child.
    const std::string expected = "Can't load changes for window : " + ID + " ";
    writeRun(1, "a");
    seal({"1.oxl"});
    setOptions(ID, false);

    // A window directory that cannot be listed (root lists everything, so
    // the check runs as another user).
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // The child then owns the directory, and with no permission at all even an owner cannot
        // list it. Root could, whatever the permissions.
        ASSERT_EQ(::chown(windowDirectory().c_str(), NOBODY, NOBODY), 0);
    }
    fs::permissions(windowDirectory(), fs::perms::none);
    // The child answers with a number, as a failed gtest check inside it would not reach the
    // parent: 0 for the expected refusal, 1 if the load went through, 2 for another message.
    const int status = runInChild(
        [&] {
            try
            {
                cacheOn(main);
                return 1;
            }
            catch (const OstrelInvalidArgumentException& error)
            {
                return error.what() == expected ? 0 : 2;
            }
        },
        root);
    // Given back before the check, so that the temporary store can be removed whatever the result.
    fs::permissions(windowDirectory(), fs::perms::owner_all);
    EXPECT_EQ(status, 0);
}

TEST_F(StashAndLoadTest, ASessionWithoutAWindowDirectoryIsRefusedAndCreatesNothing)
{
    setOptions(ID, false);
    try
    {
        cacheOn(main);
        ADD_FAILURE() << "a session that was never stashed loaded";
    }
    catch (const OstrelInvalidArgumentException& error)
    {
        EXPECT_TRUE(std::string(error.what()).starts_with("Can't load changes for window : " + ID + ". No stash of it in"))
            << error.what();
    }
    // The load looks for the directory but must not create it, or a mistyped id would leave an
    // empty one behind.
    EXPECT_FALSE(fs::exists(windowDirectory()));
}
} // namespace
} // namespace ostrel::test
