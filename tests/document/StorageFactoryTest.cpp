/*
 * Checks the two storage factories with similar requests: the file-backed one against real
 * directories, links and renames on disk, the in-memory one against its static map from name to
 * storage. The file tests set up and inspect the disk with separate helpers, so most results are
 * checked without going through the factory that produced them. Several failures are compared by
 * their full message text, so rewording a message breaks a test. The in-memory map outlives a
 * factory object, which is why its fixture empties it before and after every test.
 */
#include "document/FileStorageFactory.h"
#include "document/InMemoryStorage.h"
#include "document/InMemoryStorageFactory.h"

#include "core/Exceptions.h"
#include "core/Uuid.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using ostrel::test::readFile;
using ostrel::test::StorageEnvironment;
using ostrel::test::StorageTempDir;
using ostrel::test::writeFile;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::exception::OstrelRuntimeException;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::FileStorageFactory;
using ostrel::utils::storage::InMemoryStorage;
using ostrel::utils::storage::InMemoryStorageFactory;

namespace
{
// Gives the exception's text, or the marker "no exception" when body returns normally, so one
// comparison checks both that the call threw and what it said. An exception of another type is not
// caught here and fails the test.
std::string runtimeMessage(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const OstrelRuntimeException& e)
    {
        return e.what();
    }
    return "no exception";
}

// The buffer is sized to the whole content before the read, so completion of a last character is
// switched off. The cursor is moved to do this and not put back.
std::string readAll(const std::shared_ptr<AbstractStorage>& storage)
{
    std::vector<char> buffer(storage->getSize());
    storage->setCursor(0);
    storage->readChunk(buffer, buffer.size(), false);
    return std::string(buffer.begin(), buffer.end());
}

class FileStorageFactoryTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so store must stay declared above environment:
    // its path is read here to build the configuration.
    FileStorageFactoryTest() : environment(R"({"storage":")" + store.path + R"("})") {}

    StorageTempDir store;
    StorageEnvironment environment;
    // Kept apart from store, so that a test can tell what the factory makes in the configured
    // store from what it makes at a name the caller chose.
    StorageTempDir dir;
    FileStorageFactory factory;
    Uuid window{std::string("0123456789abcdef0123456789abcdef")};
};

class InMemoryStorageFactoryTest : public ::testing::Test
{
protected:
    // The map is static, so entries from another test would still be there.
    // GetAllFilesGivesLastPathParts, for one, compares the whole set of names and would fail on a
    // single leftover.
    InMemoryStorageFactoryTest() { InMemoryStorageFactory::storageSpace.clear(); }
    ~InMemoryStorageFactoryTest() override { InMemoryStorageFactory::storageSpace.clear(); }

    StorageEnvironment environment;
    InMemoryStorageFactory factory;
    Uuid window{std::string("w")};
};
} // namespace

TEST_F(FileStorageFactoryTest, GetStorageMakesAPrivateWindowDirectoryOnce)
{
    const std::string windowDir = store.file(window.getString());
    auto s = factory.getStorage(windowDir + "/1.oxl", window);
    struct stat status {};
    ASSERT_EQ(stat(windowDir.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type bits, leaving the permissions alone: all rights for the owner,
    // none for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700U) << "the change store holds the user's text";
    EXPECT_TRUE(s->wasFileCreated());

    // A marker file: it would be lost if the second request for the same window removed and remade
    // the directory.
    writeFile(windowDir + "/keep", "k");
    factory.getStorage(dir.file("elsewhere"), window);
    EXPECT_EQ(readFile(windowDir + "/keep"), "k");
    EXPECT_TRUE(std::filesystem::exists(dir.file("elsewhere"))) << "the name need not lie in the window directory";
}

TEST_F(FileStorageFactoryTest, RefusesAWindowDirectoryThatIsALink)
{
    std::filesystem::create_directory(dir.file("target"));
    // The link leads to a real directory, so a check that follows links would accept it. The
    // target must still be empty afterwards, which shows that 1.oxl was not made behind the link.
    std::filesystem::create_directory_symlink(dir.file("target"), store.file(window.getString()));
    EXPECT_EQ(runtimeMessage([&] { factory.getStorage(store.file(window.getString()) + "/1.oxl", window); }),
              "Storage directory corrupted... ");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("target")));
}

TEST_F(FileStorageFactoryTest, StoreFilesAreMadePrivateAndNeverThroughALink)
{
    const std::string windowDir = store.file(window.getString());
    factory.getStorage(windowDir + "/0.oxl", window); // makes the window directory

    // A missing file is made for the user alone, whatever the umask.
    const mode_t saved = ::umask(0);
    auto made = factory.getStorage(windowDir + "/1.oxl", window);
    ::umask(saved);
    EXPECT_TRUE(made->wasFileCreated());
    struct stat status {};
    ASSERT_EQ(::stat((windowDir + "/1.oxl").c_str(), &status), 0);
    // With a umask of 0 no permission bits are masked away, so 0600 has to come from the factory's
    // own request.
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    // A link in a file's place is refused, dangling or not: nothing is made
    // or opened where it leads.
    writeFile(dir.file("existing"), "secret");
    // Following the first link would create a file called missing, and following the second would
    // reach the text "secret". The two checks after the loop look for exactly these effects.
    const struct
    {
        std::string name;
        std::string target;
    } links[] = {{"2.oxl", dir.file("missing")}, {"3.oxl", dir.file("existing")}};
    for (const auto& [name, target] : links)
    {
        SCOPED_TRACE(name);
        std::filesystem::create_symlink(target, windowDir + "/" + name);
        EXPECT_EQ(runtimeMessage([&] { factory.getStorage(windowDir + "/" + name, window); }),
                  "Refusing change file : " + windowDir + "/" + name + " is a symbolic link ");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_EQ(readFile(dir.file("existing")), "secret");

    // Documents are the user's own files and are opened through links.
    std::filesystem::create_symlink(dir.file("existing"), dir.file("document"));
    EXPECT_EQ(readAll(factory.getStorageWithUtf8Check(dir.file("document"))), "secret");
}

TEST_F(FileStorageFactoryTest, GetStorageWithUtf8CheckMakesNoDirectory)
{
    auto s = factory.getStorageWithUtf8Check(dir.file("doc"));
    EXPECT_TRUE(s->wasFileCreated());
    // This call takes no window, so nothing may appear under the store, although the missing
    // document itself is created.
    EXPECT_FALSE(std::filesystem::exists(store.file(window.getString())));
    EXPECT_TRUE(factory.isFileExist(dir.file("doc")));
    EXPECT_FALSE(factory.isFileExist(dir.file("nothing")));
}

TEST_F(FileStorageFactoryTest, RemoveStorage)
{
    // Removing a name that does not exist is not an error.
    EXPECT_NO_THROW(factory.removeStorage(dir.file("never")));
    writeFile(dir.file("old"), "x");
    factory.removeStorage(dir.file("old"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("old")));

    // remove(3) refuses a directory that is not empty; the message says why.
    std::filesystem::create_directories(dir.file("full/inner"));
    EXPECT_EQ(runtimeMessage([&] { factory.removeStorage(dir.file("full")); }),
              "Could not delete file :  " + dir.file("full") + " : " + std::strerror(ENOTEMPTY) + " ");
    factory.removeAllStorages();
    EXPECT_TRUE(std::filesystem::exists(dir.file("full")));
}

TEST_F(FileStorageFactoryTest, RemoveSuffixRenamesOverTheTarget)
{
    writeFile(dir.file("5.oxl.tmp"), "new");
    writeFile(dir.file("5.oxl"), "old");
    // Cutting ".tmp" from "5.oxl.tmp" gives "5.oxl", which already exists with the content "old"
    // and has to be replaced.
    factory.removeSuffixFromStorageName(dir.file("5.oxl.tmp"), ".tmp");
    EXPECT_EQ(readFile(dir.file("5.oxl")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.file("5.oxl.tmp")));

    // A name without the suffix, and below it an empty suffix, leave the file alone without an
    // error.
    EXPECT_NO_THROW(factory.removeSuffixFromStorageName(dir.file("5.oxl"), ".tmp"));
    EXPECT_EQ(readFile(dir.file("5.oxl")), "new");
    EXPECT_NO_THROW(factory.removeSuffixFromStorageName(dir.file("5.oxl"), ""));
    EXPECT_EQ(readFile(dir.file("5.oxl")), "new");

    const std::string missing = dir.file("6.oxl.tmp");
    EXPECT_EQ(runtimeMessage([&] { factory.removeSuffixFromStorageName(std::string(missing), ".tmp"); }),
              "Could not change file name from  " + missing + "  to  " + dir.file("6.oxl") + " ");
}

TEST_F(FileStorageFactoryTest, ChangeFileNameReplacesAndNeverLosesTheTarget)
{
    writeFile(dir.file("a"), "from a");
    writeFile(dir.file("b"), "was b");
    // This uses up the source, so the same call repeated below has nothing left to rename.
    factory.changeFileName(dir.file("a"), dir.file("b"), window);
    EXPECT_EQ(readFile(dir.file("b")), "from a");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));

    // A missing source is an error, and the target keeps its content (it is
    // neither removed nor replaced by an empty file).
    EXPECT_EQ(runtimeMessage([&] { factory.changeFileName(dir.file("a"), dir.file("b"), window); }),
              "Could not change file name from  " + dir.file("a") + "  to  " + dir.file("b") + " ");
    EXPECT_EQ(readFile(dir.file("b")), "from a");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

TEST_F(FileStorageFactoryTest, FailedRenameAcrossFileSystemsKeepsTheTarget)
{
    // A rename that the kernel refuses (another file system) must leave the
    // target as it was: it is never deleted ahead of the rename.
    const char* shm = "/dev/shm";
    struct stat here {}, there {};
    // Equal device numbers mean one file system, where the rename would succeed and the test would
    // prove nothing.
    if (stat(shm, &there) != 0 || stat(dir.path.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    {
        GTEST_SKIP() << "no second file system to rename across";
    }
    // The process id keeps test processes running at once from sharing a file. It lies outside the
    // temporary directory, so the test removes it itself at the end.
    const std::string from = std::string(shm) + "/ostrel-rename-" + std::to_string(getpid());
    writeFile(from, "source");
    writeFile(dir.file("target"), "target");
    EXPECT_NE(runtimeMessage([&] { factory.changeFileName(from, dir.file("target"), window); }), "no exception");
    EXPECT_EQ(readFile(dir.file("target")), "target");
    EXPECT_EQ(readFile(from), "source");
    std::filesystem::remove(from);
}

TEST_F(InMemoryStorageFactoryTest, FirstRequestRegistersLaterOnesCopy)
{
    auto first = factory.getStorage("name", window);
    EXPECT_TRUE(factory.isFileExist("name"));
    EXPECT_EQ(InMemoryStorageFactory::storageSpace.at("name"), first);
    *first << std::string("abc");

    auto copy = factory.getStorageWithUtf8Check("name");
    EXPECT_NE(copy, first);
    EXPECT_EQ(readAll(copy), "abc");
    // Writing starts at the cursor, so it goes to the end first and "abc" becomes "abcd". The
    // first storage must keep "abc", as the two share no content.
    copy->setCursorAtTheEnd();
    copy->writeChunk(std::vector<char>{'d'}, 1);
    EXPECT_EQ(readAll(copy), "abcd");
    EXPECT_EQ(readAll(first), "abc");
    EXPECT_EQ(copy->getLastModificationTimestamp(), first->getLastModificationTimestamp());
}

TEST_F(InMemoryStorageFactoryTest, ChangeFileNameReplacesTheTargetEntry)
{
    auto a = factory.getStorage("a", window);
    auto b = factory.getStorage("b", window);
    factory.changeFileName("a", "b", window);
    EXPECT_FALSE(factory.isFileExist("a"));
    // The entry under "b" is now the very object that was made as "a". The former storage is out
    // of the map and lives on through the local pointer b.
    EXPECT_EQ(InMemoryStorageFactory::storageSpace.at("b"), a);
    EXPECT_EQ(a->getName(), "b");

    // The unknown source must be noticed before the target entry is touched, so "b" still leads to
    // the same storage.
    EXPECT_THROW(factory.changeFileName("missing", "b", window), OstrelRuntimeException);
    EXPECT_EQ(InMemoryStorageFactory::storageSpace.at("b"), a);
    EXPECT_FALSE(factory.isFileExist("missing"));
}

TEST_F(InMemoryStorageFactoryTest, RemoveSuffixAndRemoval)
{
    auto tmp = factory.getStorage("dir/5.oxl.tmp", window);
    auto old = factory.getStorage("dir/5.oxl", window);
    factory.removeSuffixFromStorageName("dir/5.oxl.tmp", ".tmp");
    EXPECT_FALSE(factory.isFileExist("dir/5.oxl.tmp"));
    EXPECT_EQ(tmp->getName(), "dir/5.oxl");
    EXPECT_EQ(InMemoryStorageFactory::storageSpace.at("dir/5.oxl"), tmp) << "the renamed storage wins, as a rename";
    // An unknown name throws even though it lacks the suffix, while the file factory ignores a
    // name without the suffix.
    EXPECT_THROW(factory.removeSuffixFromStorageName("unknown", ".tmp"), std::out_of_range);

    factory.removeStorage("dir/5.oxl");
    factory.removeStorage("never there");
    EXPECT_FALSE(factory.isFileExist("dir/5.oxl"));
    factory.getStorage("x", window);
    factory.removeAllStorages();
    EXPECT_TRUE(InMemoryStorageFactory::storageSpace.empty());
}

TEST_F(InMemoryStorageFactoryTest, GetAllFilesGivesLastPathParts)
{
    factory.getStorage("/tmp/window/a", window);
    factory.getStorage("b", window);
    factory.getStorage("other/b", window);
    // Three storages give two names: "b" and "other/b" both end in "b", and the set keeps one of
    // them.
    EXPECT_EQ(factory.getAllFiles(), (std::set<std::u32string>{U"a", U"b"}));
}
