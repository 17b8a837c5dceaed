#include "document/FilePrintingStorage.h"
#include "document/MemoryPrintingStorage.h"

#include "StorageTestSupport.h"
#include "core/Exceptions.h"
#include "core/Lambda.h"
#include "document/StorageRecords.h"
#include "core/StashManifest.h"
#include "document/FileStorageFactory.h"
#include "document/InMemoryStorage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace ostrel;
using ostrel::test::bytesOf;
using ostrel::test::readFile;
using ostrel::test::textOf;
using ostrel::test::writeFile;
using printer::FilePrintingStorage;
using printer::MemoryPrintingStorage;
using utils::datatypes::Uuid;
using utils::exception::OstrelCacheMissException;
using utils::exception::OstrelRuntimeException;
namespace fs = std::filesystem;

namespace
{
mode_t modeOf(const std::string& path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::string errorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "<no error>";
}

// A change store under a fresh temporary directory, with the smallest
// memory relaxation so that long runs are copied in several pieces.
class ChangeStoreTest : public ::testing::Test
{
protected:
    ChangeStoreTest()
        : environment(R"({"storage": ")" + storageRoot.path + R"(", "relax": "1KB"})"),
          factory(std::make_shared<utils::storage::FileStorageFactory>()), store(factory),
          windowDirectory(storageRoot.path + "/" + window.getString())
    {
    }

    // The working run of an offset, and a record a stash writes (the first
    // stash of the window writes generation 1).
    std::string runFile(uint64_t offset) const
    {
        return windowDirectory + "/run-" + std::to_string(offset) + ".oxl";
    }
    std::string recordFile(uint64_t offset, uint64_t generation = 1) const
    {
        return recordFile(std::to_string(offset) + ".oxl", generation);
    }
    std::string recordFile(const std::string& record, uint64_t generation = 1) const
    {
        return windowDirectory + "/" + utils::StashManifest::recordName(generation, record);
    }
    std::vector<utils::StashManifest::Entry> listed() const
    {
        utils::StashManifest::List list;
        EXPECT_TRUE(utils::StashManifest::read(windowDirectory, list));
        return list.entries;
    }
    // Makes the attempts in turn in a child process whose files may grow to
    // `limit` bytes at most: 0 when each threw with a message that `said`
    // accepts, else 11 plus the index of the first that did not (10: the
    // limit could not be set).
    static int failUnderFileSizeLimit(
        rlim_t limit, const std::vector<std::function<void()>>& attempts,
        const std::function<bool(const std::string&)>& said = [](const std::string&) { return true; })
    {
        return test::runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit bound{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
                return 10;
            for (std::size_t i = 0; i < attempts.size(); ++i)
            {
                try
                {
                    attempts[i]();
                    return 11 + static_cast<int>(i); // the failure went unreported
                }
                catch (const OstrelRuntimeException& error)
                {
                    if (!said(error.what()))
                        return 11 + static_cast<int>(i);
                }
            }
            return 0;
        });
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(windowDirectory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::StorageTempDir storageRoot;
    test::StorageEnvironment environment;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    FilePrintingStorage store;
    const Uuid window{"0123456789abcdef0123456789abcdef"};
    const std::string windowDirectory;
};
} // namespace

TEST_F(ChangeStoreTest, InsertionsKeepTheTextLayout)
{
    ASSERT_EQ(configuration->getMemoryBytesRelaxed(), 1024u);
    store.addToNewChanges(window, {4096, 0}, bytesOf("ab"), 2);
    EXPECT_EQ(readFile(runFile(4096)), "0xB0D5\n4096\n2\nab");
    store.addToNewChanges(window, {4096, 1}, bytesOf("xyz"), 1);
    EXPECT_EQ(readFile(runFile(4096)), "0xB0D5\n4096\n3\naxb");
    store.addToNewChanges(window, {4096, 0}, bytesOf("P"), 1);
    store.addToNewChanges(window, {4096, 4}, bytesOf("Z"), 1);
    EXPECT_EQ(readFile(runFile(4096)), "0xB0D5\n4096\n5\nPaxbZ");
    EXPECT_EQ(entries(), std::vector<std::string>{"run-4096.oxl"});

    EXPECT_THROW(store.addToNewChanges(window, {4096, 6}, bytesOf("q"), 1), std::exception);
    EXPECT_EQ(readFile(runFile(4096)), "0xB0D5\n4096\n5\nPaxbZ");
}

TEST_F(ChangeStoreTest, BytesAtTheEndOfARunAreAppendedToItsFile)
{
    const auto inodeOf = [](const std::string& path) {
        struct stat status
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_ino;
    };
    store.addToNewChanges(window, {7, 0}, bytesOf("abc"), 3);
    const ino_t written = inodeOf(runFile(7));
    // The count keeps its digits: the file grows in place.
    store.addToNewChanges(window, {7, 3}, bytesOf("defghi"), 6);
    EXPECT_EQ(readFile(runFile(7)), "0xB0D5\n7\n9\nabcdefghi");
    EXPECT_EQ(inodeOf(runFile(7)), written);
    // A digit more: the file is written anew, and grows in place again.
    store.addToNewChanges(window, {7, 9}, bytesOf("j"), 1);
    EXPECT_EQ(readFile(runFile(7)), "0xB0D5\n7\n10\nabcdefghij");
    const ino_t rewritten = inodeOf(runFile(7));
    store.addToNewChanges(window, {7, 10}, bytesOf("kl"), 2);
    EXPECT_EQ(readFile(runFile(7)), "0xB0D5\n7\n12\nabcdefghijkl");
    EXPECT_EQ(inodeOf(runFile(7)), rewritten);
    EXPECT_EQ(textOf(store.getNewChanges(window, 7, 8, 10)), "ijkl");
    EXPECT_EQ(entries(), std::vector<std::string>{"run-7.oxl"});
}

TEST_F(ChangeStoreTest, AFailedAppendLeavesTheRunAsItWas)
{
    store.addToNewChanges(window, {7, 0}, bytesOf("abc"), 3);
    // Room for two of the six bytes.
    const int status =
        failUnderFileSizeLimit(16, {[&] { store.addToNewChanges(window, {7, 3}, bytesOf("defghi"), 6); }});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(textOf(store.getNewChanges(window, 7, 0, 10)), "abc");
    store.addToNewChanges(window, {7, 3}, bytesOf("x"), 1);
    EXPECT_EQ(textOf(store.getNewChanges(window, 7, 0, 10)), "abcx");
}

TEST_F(ChangeStoreTest, LongRunsAreRewrittenInPieces)
{
    std::string run;
    for (int i = 0; i < 3000; ++i)
        run.push_back(static_cast<char>('a' + i % 26));
    store.addToNewChanges(window, {0, 0}, bytesOf(run), run.size());
    const std::string inserted(1500, '#');
    store.addToNewChanges(window, {0, 1025}, bytesOf(inserted), inserted.size());
    const std::string expected = run.substr(0, 1025) + inserted + run.substr(1025);
    EXPECT_EQ(readFile(runFile(0)), "0xB0D5\n0\n4500\n" + expected);
    EXPECT_EQ(textOf(store.getNewChanges(window, 0, 1020, 10)), expected.substr(1020, 10));
}

TEST_F(ChangeStoreTest, ReadsAndRemovals)
{
    store.addToNewChanges(window, {7, 0}, bytesOf("axb"), 3);
    EXPECT_EQ(textOf(store.getNewChanges(window, 7, 1, 5)), "xb");
    EXPECT_EQ(textOf(store.getNewChanges(window, 7, 0, 2)), "ax");
    EXPECT_TRUE(store.getNewChanges(window, 7, 3, 1).empty());

    // An absent run reads as nothing and leaves nothing behind.
    EXPECT_TRUE(store.getNewChanges(window, 8, 0, 1).empty());
    store.removeChanges(window, 8);
    EXPECT_EQ(entries(), std::vector<std::string>{"run-7.oxl"});

    store.removeChanges(window, 7);
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(store.getNewChanges(window, 7, 0, 1).empty());
}

TEST_F(ChangeStoreTest, CorruptRunFilesAreRefusedAndLeftAlone)
{
    store.addToNewChanges(window, {1, 0}, bytesOf("a"), 1); // makes the directory
    const std::string cases[] = {
        "not a change file\n1\n1\na",  // no marker
        "0xB0D5\n1\n99\nab",           // count beyond the bytes
        "0xB0D5\n1\n-1\nab",           // count is not a number
        "0xB0D5\n1\n18446744073709551616\n", // count overflows
        std::string("\x07\0\0\0\0\0\0\0" "0xB0D5\n", 15), // a stash's record is no working run
    };
    for (const std::string& content : cases)
    {
        writeFile(runFile(1), content);
        EXPECT_NE(errorOf([&] { store.addToNewChanges(window, {1, 0}, bytesOf("q"), 1); })
                      .find("Storage directory corrupted..."),
                  std::string::npos)
            << content;
        EXPECT_THROW(store.getNewChanges(window, 1, 0, 1), OstrelRuntimeException) << content;
        EXPECT_EQ(readFile(runFile(1)), content);
        EXPECT_EQ(entries(), std::vector<std::string>{"run-1.oxl"});
    }
    writeFile(runFile(1), cases[0]);
    EXPECT_THROW(store.removeChanges(window, 1), OstrelRuntimeException);
    EXPECT_EQ(readFile(runFile(1)), cases[0]);
}

TEST_F(ChangeStoreTest, DirectoryAndFilesArePrivateWhateverTheUmask)
{
    const mode_t saved = ::umask(0);
    store.addToNewChanges(window, {3, 0}, bytesOf("abc"), 3);
    store.dumpChanges(window, {5, 0}, bytesOf("de"));
    store.dumpColors(window, {}, {{U"x", {1, {utils::datatypes::RED}}}}, 2);
    store.dumpDeletions(window, {{{1, 0}, {2, 0}}});
    store.dumpManifest(window, {"5.oxl", "_c.oxl", "_d.oxl"}, std::nullopt);
    ::umask(saved);

    EXPECT_EQ(modeOf(windowDirectory), 0700u);
    for (const std::string& name : entries())
        EXPECT_EQ(modeOf(windowDirectory + "/" + name), 0600u) << name;
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "run-3.oxl", "s1-5.oxl", "s1-_c.oxl", "s1-_d.oxl"}));

    // An existing directory of the user is tightened, an existing file too.
    ASSERT_EQ(::chmod(windowDirectory.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(runFile(3).c_str(), 0644), 0);
    store.addToNewChanges(window, {3, 3}, bytesOf("d"), 1);
    EXPECT_EQ(modeOf(windowDirectory), 0700u);
    EXPECT_EQ(modeOf(runFile(3)), 0600u);
}

TEST_F(ChangeStoreTest, SymbolicLinksAreNeverFollowed)
{
    test::StorageTempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeFile(victim, "precious");

    // The window directory itself is a link.
    fs::create_directory_symlink(elsewhere.path, windowDirectory);
    EXPECT_THROW(store.addToNewChanges(window, {1, 0}, bytesOf("a"), 1), std::exception);
    EXPECT_THROW(store.dumpDeletions(window, {}), std::exception);
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path), fs::directory_iterator()), 1);
    fs::remove(windowDirectory);

    // A run file that is a link.
    store.addToNewChanges(window, {1, 0}, bytesOf("a"), 1);
    fs::create_symlink(victim, runFile(2));
    EXPECT_THROW(store.addToNewChanges(window, {2, 0}, bytesOf("a"), 1), OstrelRuntimeException);
    EXPECT_THROW(store.getNewChanges(window, 2, 0, 1), OstrelRuntimeException);
    EXPECT_EQ(readFile(victim), "precious");
    // A stash never writes through a link planted among its records or in
    // place of its list's temporary file, and its list never names what it
    // did not write itself.
    fs::create_symlink(victim, recordFile(2));
    fs::create_symlink(victim, windowDirectory + "/_m.oxl.tmp");
    store.dumpChanges(window, {2, 0}, bytesOf("a"));
    EXPECT_THROW(store.dumpManifest(window, {"2.oxl", "3.oxl"}, std::nullopt), OstrelRuntimeException);
    EXPECT_TRUE(listed().empty());
    store.dumpChanges(window, {2, 0}, bytesOf("a"));
    store.dumpManifest(window, {"2.oxl"}, std::nullopt);
    EXPECT_EQ(readFile(victim), "precious");
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0].name, "s2-2.oxl");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(recordFile(2, 2))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(recordFile(2))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(windowDirectory + "/_m.oxl.tmp")));

    // A planted temporary file of a run that is a link is replaced (an
    // insertion before the run's end rewrites the run).
    fs::create_symlink(victim, runFile(1) + ".tmp");
    store.addToNewChanges(window, {1, 0}, bytesOf("b"), 1);
    EXPECT_EQ(readFile(runFile(1)), "0xB0D5\n1\n2\nba");
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(runFile(1) + ".tmp")));
}

TEST_F(ChangeStoreTest, RunsAreReadFromTheDirectoryTheWindowHoldsWhateverItsNameHoldsNow)
{
    store.addToNewChanges(window, {4, 0}, bytesOf("abc"), 3);

    // The directory moved away and a link to a planted one put in its place:
    // reads still give the window's own run, writing there is refused.
    test::StorageTempDir elsewhere;
    writeFile(elsewhere.file("run-4.oxl"), "0xB0D5\n4\n3\nxyz");
    fs::rename(windowDirectory, windowDirectory + ".real");
    fs::create_directory_symlink(elsewhere.path, windowDirectory);
    EXPECT_EQ(textOf(store.getNewChanges(window, 4, 0, 3)), "abc");
    EXPECT_EQ(textOf(store.getNewChanges(window, 4, 1, 9)), "bc");
    EXPECT_NE(errorOf([&] { store.addToNewChanges(window, {4, 0}, bytesOf("q"), 1); })
                  .find("Refusing change store directory"),
              std::string::npos);
    EXPECT_EQ(readFile(elsewhere.file("run-4.oxl")), "0xB0D5\n4\n3\nxyz");

    // A directory made afresh by a later write is the one read from then on.
    fs::remove(windowDirectory);
    fs::remove_all(windowDirectory + ".real");
    store.addToNewChanges(window, {4, 0}, bytesOf("q"), 1);
    EXPECT_EQ(textOf(store.getNewChanges(window, 4, 0, 3)), "q");

    // A run file holding its two header lines only has no bytes yet; a
    // pipe in a run's place is refused without waiting for a writer.
    writeFile(runFile(5), "0xB0D5\n5\n");
    EXPECT_TRUE(store.getNewChanges(window, 5, 0, 1).empty());
    ASSERT_EQ(::mkfifo(runFile(6).c_str(), 0600), 0);
    EXPECT_THROW(store.getNewChanges(window, 6, 0, 1), OstrelRuntimeException);
}

TEST_F(ChangeStoreTest, WindowDirectoryOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory to another user";
    ASSERT_EQ(::mkdir(windowDirectory.c_str(), 0700), 0);
    ASSERT_EQ(::chown(windowDirectory.c_str(), test::NOBODY, test::NOBODY), 0);
    EXPECT_THROW(store.addToNewChanges(window, {1, 0}, bytesOf("a"), 1), std::exception);
    EXPECT_THROW(store.dumpChanges(window, {1, 0}, bytesOf("a")), std::exception);
    EXPECT_TRUE(entries().empty());
}

TEST_F(ChangeStoreTest, FailedRewriteKeepsTheOldRunAndLeavesNoTemporaryFile)
{
    store.addToNewChanges(window, {9, 0}, bytesOf(std::string(300, 'o')), 300);
    const std::string before = readFile(runFile(9));
    const int status =
        failUnderFileSizeLimit(400, {[&] { store.addToNewChanges(window, {9, 0}, bytesOf(std::string(200, 'n')), 200); },
                                     [&] { store.dumpChanges(window, {9, 0}, bytesOf(std::string(500, 'n'))); }});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(runFile(9)), before);
    // The stash that failed began with the empty list the window had.
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "run-9.oxl"}));
    EXPECT_TRUE(listed().empty());
}

// The file system refuses even the header of a new run: the failure says
// why, and no half-written run file is left to be refused as corrupted by
// the next insertion at that offset.
TEST_F(ChangeStoreTest, FailedNewRunLeavesNoFileAndSaysWhy)
{
    const int status = failUnderFileSizeLimit(
        4, {[&] { store.addToNewChanges(window, {5, 0}, bytesOf("abc"), 3); }},
        [](const std::string& said) { return said.find(std::strerror(EFBIG)) != std::string::npos; });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(entries().empty());
    store.addToNewChanges(window, {5, 0}, bytesOf("abc"), 3);
    EXPECT_EQ(textOf(store.getNewChanges(window, 5, 0, 3)), "abc");
}

TEST_F(ChangeStoreTest, DumpsReplaceFilesWithExactlyTheirRecords)
{
    using utils::storage::StorageRecords;
    store.dumpChanges(window, {4, 0}, bytesOf(std::string(100, 'r')));
    store.dumpChanges(window, {4, 9}, bytesOf("st"));
    EXPECT_EQ(fs::file_size(recordFile(4)), 33u);
    auto change = StorageRecords::deserializeChange(factory->getStorage(recordFile(4), window));
    EXPECT_EQ(change.fileOffset, 4u);
    EXPECT_EQ(textOf(change.bytes), "st");

    const utils::datatypes::ColoredRanges ranges = {{{{0, 0}, {5, 0}}, {1, {utils::datatypes::RED}}},
                                                    {{{1, 0}, {2, 0}}, {2, {utils::datatypes::BLUE}}}};
    store.dumpColors(window, ranges, {{U"ab", {3, {}}}}, 9);
    const auto longer = fs::file_size(recordFile("_c.oxl"));
    store.dumpColors(window, {}, {}, 4);
    EXPECT_LT(fs::file_size(recordFile("_c.oxl")), longer);
    EXPECT_EQ(fs::file_size(recordFile("_c.oxl")), 39u);
    auto colors = StorageRecords::deserializeColors(factory->getStorage(recordFile("_c.oxl"), window));
    EXPECT_EQ(colors.nextOrder, 4u);

    store.dumpDeletions(window, {{{1, 0}, {2, 0}}, {{5, 0}, {6, 1}}});
    store.dumpDeletions(window, {{{3, 0}, {4, 0}}});
    EXPECT_EQ(fs::file_size(recordFile("_d.oxl")), 55u);
    auto deletions = StorageRecords::deserializeDeletion(factory->getStorage(recordFile("_d.oxl"), window));
    EXPECT_EQ(deletions.intervals, (utils::datatypes::PositionRanges{{{3, 0}, {4, 0}}}));
    // Until the switch the list is the empty one the window had.
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s1-4.oxl", "s1-_c.oxl", "s1-_d.oxl"}));
    EXPECT_TRUE(listed().empty());
}

TEST_F(ChangeStoreTest, WorkingRunsNeverTouchTheStashedRecords)
{
    store.dumpChanges(window, {12, 0}, bytesOf("abc"));
    store.dumpManifest(window, {"12.oxl"}, std::nullopt);
    const std::string record = readFile(recordFile(12));
    const std::string list = readFile(windowDirectory + "/_m.oxl");

    // The record is no working run: the run of 12 starts empty, grows and
    // goes in a file of its own.
    EXPECT_TRUE(store.getNewChanges(window, 12, 0, 3).empty());
    store.addToNewChanges(window, {12, 0}, bytesOf("aXbc"), 4);
    EXPECT_EQ(textOf(store.getNewChanges(window, 12, 0, 4)), "aXbc");
    EXPECT_EQ(readFile(runFile(12)), "0xB0D5\n12\n4\naXbc");
    store.removeChanges(window, 12);
    EXPECT_FALSE(fs::exists(runFile(12)));

    EXPECT_EQ(readFile(recordFile(12)), record);
    EXPECT_EQ(readFile(windowDirectory + "/_m.oxl"), list);
    EXPECT_EQ(listed(), (std::vector<utils::StashManifest::Entry>{
                            {"s1-12.oxl", record.size(), utils::StashManifest::crc32(record.data(), record.size())}}));
}

TEST_F(ChangeStoreTest, ANewStashReplacesTheOldOneWhole)
{
    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpChanges(window, {5, 0}, bytesOf("cd"));
    store.dumpDeletions(window, {{{1, 0}, {2, 0}}});
    store.dumpManifest(window, {"2.oxl", "5.oxl", "_d.oxl"}, std::nullopt);
    const std::string firstList = readFile(windowDirectory + "/_m.oxl");

    // A stash that fails at its switch (a directory stands where the new
    // list is written) leaves the old one as it was, and nothing of its own.
    store.dumpChanges(window, {5, 0}, bytesOf("XYZ"));
    fs::create_directory(windowDirectory + "/_m.oxl.tmp");
    EXPECT_THROW(store.dumpManifest(window, {"5.oxl"}, std::nullopt), OstrelRuntimeException);
    fs::remove(windowDirectory + "/_m.oxl.tmp");
    EXPECT_EQ(readFile(windowDirectory + "/_m.oxl"), firstList);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s1-2.oxl", "s1-5.oxl", "s1-_d.oxl"}));

    // The next one writes a generation of its own, switches to it, and the
    // old records go, a leftover of a stash cut short too.
    writeFile(recordFile(9, 7), "partial");
    store.dumpChanges(window, {5, 0}, bytesOf("XYZ"));
    store.dumpColors(window, {}, {}, 1);
    store.dumpManifest(window, {"5.oxl", "_c.oxl"}, std::nullopt);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s8-5.oxl", "s8-_c.oxl"}));
    const auto list = listed();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "s8-5.oxl");
    auto change = utils::storage::StorageRecords::deserializeChange(factory->getStorage(recordFile(5, 8), window));
    EXPECT_EQ(textOf(change.bytes), "XYZ");
}

TEST_F(ChangeStoreTest, RecordsWhoseBytesDidNotChangeAreKeptFromOneStashToTheNext)
{
    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpChanges(window, {5, 0}, bytesOf("cd"));
    store.dumpChanges(window, {9, 0}, bytesOf("ef"));
    store.dumpDeletions(window, {{{1, 0}, {2, 0}}});
    store.dumpManifest(window, {"2.oxl", "5.oxl", "9.oxl", "_d.oxl"}, std::nullopt);
    const auto inode = [](const std::string& path) {
        struct stat status
        {
        };
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const auto kept = inode(recordFile(2));

    // A stash that fails drops what it wrote, never a record it was to
    // keep: the stash in place stays whole.
    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpChanges(window, {5, 0}, bytesOf("XYZ"));
    EXPECT_THROW(store.dumpManifest(window, {"2.oxl", "5.oxl", "7.oxl"}, std::nullopt), OstrelRuntimeException);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s1-2.oxl", "s1-5.oxl", "s1-9.oxl", "s1-_d.oxl"}));

    // The next one writes what changed; the list names the records kept
    // under their names, and the records of runs gone or changed go.
    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpChanges(window, {5, 0}, bytesOf("XYZ"));
    store.dumpDeletions(window, {{{1, 0}, {2, 0}}});
    store.dumpManifest(window, {"2.oxl", "5.oxl", "_d.oxl"}, std::nullopt);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s1-2.oxl", "s1-_d.oxl", "s2-5.oxl"}));
    std::vector<std::string> names;
    for (const auto& entry : listed())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"s1-2.oxl", "s2-5.oxl", "s1-_d.oxl"}));
    EXPECT_EQ(inode(recordFile(2)), kept);

    // A kept record whose file is no longer whole is written anew.
    fs::resize_file(recordFile(2), 3);
    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpManifest(window, {"2.oxl"}, std::nullopt);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s3-2.oxl"}));
    auto change = utils::storage::StorageRecords::deserializeChange(factory->getStorage(recordFile(2, 3), window));
    EXPECT_EQ(textOf(change.bytes), "ab");
}

TEST_F(ChangeStoreTest, AStashUnderTheFormerNamesIsReplacedByAGenerationOfItsOwn)
{
    // A stash whose records bear their names alone, as stashes were first
    // written.
    fs::create_directories(windowDirectory);
    writeFile(windowDirectory + "/2.oxl", "old run");
    writeFile(windowDirectory + "/_d.oxl", "old deletions");
    writeFile(windowDirectory + "/_m.oxl", utils::StashManifest::format({{"2.oxl", 7, 0}, {"_d.oxl", 13, 0}}));

    store.dumpChanges(window, {2, 0}, bytesOf("ab"));
    store.dumpManifest(window, {"2.oxl"}, std::nullopt);
    EXPECT_EQ(entries(), (std::vector<std::string>{"_m.oxl", "s1-2.oxl"}));
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0].name, "s1-2.oxl");
}

TEST(MemoryPrintingStorageTest, ServesRunsFromTheCacheAndWritesNothing)
{
    test::StorageTempDir storageRoot;
    test::StorageEnvironment environment(R"({"storage": ")" + storageRoot.path + R"("})");
    const Uuid window("00000000000000000000000000000001");
    MemoryPrintingStorage store;
    EXPECT_THROW(store.addToNewChanges(window, {5, 1}, bytesOf("a"), 1), OstrelCacheMissException);
    store.addToNewChanges(window, {5, 0}, bytesOf("ac"), 2);
    store.addToNewChanges(window, {5, 1}, bytesOf("b"), 1);
    EXPECT_EQ(textOf(store.getNewChanges(window, 5, 0, 3)), "abc");
    EXPECT_TRUE(store.isChangesInMemory(window, 5));
    EXPECT_THROW(store.getNewChanges(window, 5, 3, 0), OstrelCacheMissException);
    EXPECT_THROW(store.getNewChanges(window, 6, 0, 1), OstrelCacheMissException);

    store.dumpChanges(window, {5, 0}, bytesOf("abc"));
    store.dumpColors(window, {}, {}, 1);
    store.dumpDeletions(window, {});
    EXPECT_TRUE(fs::is_empty(storageRoot.path));

    store.removeChanges(window, 5);
    store.removeChanges(window, 5);
    EXPECT_FALSE(store.isChangesInMemory(window, 5));
}

TEST(LambdaChangeStoreTest, MarkerTestLooksAtTheCursorAndPutsItBack)
{
    struct Case
    {
        std::string content;
        uint64_t cursor;
        bool valid;
    } cases[] = {
        {"0xB0D5\n4\n1\na", 0, true}, {"0xB0D5", 0, true},      {"xx0xB0D5\nz", 2, true},
        {"0xB0D6\n", 0, false},       {"", 0, false},            {"0xB0D5 \n", 0, false},
        {"\n0xB0D5\n", 0, false},     {"0xB0D", 0, false},
    };
    for (const Case& c : cases)
    {
        auto storage = std::make_shared<utils::storage::InMemoryStorage>("m", false);
        storage->getRawStream() << c.content;
        storage->setCursor(c.cursor);
        EXPECT_EQ(utils::helpers::Lambda::isValidOstrelStorage(storage), c.valid) << c.content;
        EXPECT_EQ(storage->getCurrentPointerPosition(), c.cursor) << c.content;
    }
}
