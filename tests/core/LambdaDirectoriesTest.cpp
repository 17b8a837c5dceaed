/*
 * Exercises the helpers that split off a folder name, list a directory and delete a window's files
 * by a piece of their name. The deleting tests run against a real directory tree, with HOME and
 * the global configuration redirected so that the storage directory lies inside a temporary root.
 * Each window id names a directory below that storage directory. Much of the code checks what must
 * survive: files are planted where a wrong deletion would reach them and are looked for
 * afterwards.
 */
#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ostrel::config::Configuration;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::exception::OstrelInvalidArgumentException;
using ostrel::utils::exception::OstrelRuntimeException;
using ostrel::utils::helpers::Lambda;

namespace
{
// Listings come back in the packed form, so expected names and directory arguments have to go
// through the same conversion.
std::u32string packed(const std::string& text)
{
    return Lambda::mapStringToWideString(text);
}

// The single byte makes the file non-empty. The parent folder must exist, since an output stream
// creates no directories.
void touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

// A temporary root holding a home directory whose settings point the
// storage directory at root/store; the global settings are swapped in for
// the test and restored afterwards.
class LambdaDirectoriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and root may
        // be taken from the string only after the call.
        std::string pattern = (fs::temp_directory_path() / "ostrel-dirs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        store = root / "store";
        fs::create_directories(root / "home" / ".ostrel");
        fs::create_directories(store);
        std::ofstream(root / "home" / ".ostrel" / "settings.json")
            << "{\"storage\": \"" << store.string() << "\"}";

        const char* home = std::getenv("HOME");
        if (home != nullptr)
        {
            // Copied at once, because the setenv below may invalidate the pointer that getenv
            // returned.
            oldHome = home;
        }
        setenv("HOME", (root / "home").c_str(), 1);
        // The global pointer is empty between this line and the next, so nothing that reads the
        // settings may run in between. HOME and settings.json must be ready by now, because the
        // new configuration is to pick them up.
        saved = std::move(configuration);
        configuration = std::make_unique<const Configuration>("settings.json", nullptr);
        // A fatal failure in SetUp keeps the test body from running, so nothing is deleted while
        // the storage directory is some other one. The getter adds the final slash.
        ASSERT_EQ(configuration->getStorageDirectory(), store.string() + "/");
    }

    void TearDown() override
    {
        // The assignment destroys the test's configuration and hands the former one back to the
        // global pointer.
        configuration = std::move(saved);
        if (oldHome)
        {
            setenv("HOME", oldHome->c_str(), 1);
        }
        else
        {
            unsetenv("HOME");
        }
        std::error_code ignored;
        // Removing entries needs write and search rights on the root, so the owner gets them back
        // first. Both calls take an error code and so report a failed cleanup without throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path store;
    // Empty means that HOME was not set at all, which TearDown must restore by unsetting it and
    // not by setting an empty value.
    std::optional<std::string> oldHome;
    std::unique_ptr<const Configuration> saved;
};
} // namespace

// An absolute path and one that already starts with a dot keep their beginning; "dir/file" gains
// "./". A bare name without a slash comes back whole as "./file".
TEST(LambdaFolderNameTest, GivesTheFolderPartWithALeadingDotForRelativePaths)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/notes.txt", "/home/u/"}, {"dir/file", "./dir/"}, {"./file", "./"},
        {"../file", "../"},                {"/file", "/"},           {"file", "./file"},
    };
    for (const auto& [path, expected] : cases)
    {
        EXPECT_EQ(Lambda::getFolderName(path), expected) << path;
    }
}

TEST_F(LambdaDirectoriesTest, ListsNamesWithASlashAfterFolders)
{
    const fs::path dir = root / "list";
    fs::create_directories(dir / "b");
    touch(dir / "a");
    touch(dir / "\xc3\xa9t\xc3\xa9");
    // Links are followed to decide about the slash: this one leads to a folder and is listed as
    // "link/". The dangling one below has no target to ask, yet it must still be listed, as a
    // plain name.
    fs::create_directory_symlink(dir / "b", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");

    const std::set<std::u32string> expected = {packed("a"), packed("b/"), packed("link/"),
                                               packed("dangling"), packed("\xc3\xa9t\xc3\xa9")};
    EXPECT_EQ(Lambda::getAllFilesInDirectory(packed(dir.string())), expected);
}

// Neither case throws, so a caller cannot tell them from an empty folder by the result.
TEST_F(LambdaDirectoriesTest, ListingARegularFileOrAMissingPathGivesNothing)
{
    touch(root / "plain");
    EXPECT_TRUE(Lambda::getAllFilesInDirectory(packed((root / "plain").string())).empty());
    EXPECT_TRUE(Lambda::getAllFilesInDirectory(packed((root / "missing").string())).empty());
}

TEST_F(LambdaDirectoriesTest, RemovesEveryEntryWhoseNameHoldsTheTextAnywhere)
{
    const fs::path dir = store / "win1";
    fs::create_directories(dir);
    for (const char* name : {"SS_1", "xSS_y", "tailSS_", "1.oxl", "_d.oxl", "SS"})
    {
        touch(dir / name);
    }
    fs::create_directory(dir / "SS_emptydir");

    Lambda::removeFilesContainingSubstring(Uuid("win1"), "SS_");

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
    {
        left.insert(entry.path().filename().string());
    }
    // "SS" stays because it lacks the underscore, while the empty folder "SS_emptydir" goes the
    // same way as the files.
    EXPECT_EQ(left, (std::set<std::string>{"1.oxl", "_d.oxl", "SS"}));
}

TEST_F(LambdaDirectoriesTest, EmptyTextRemovesEveryFileButKeepsTheDirectory)
{
    const fs::path dir = store / "win2";
    fs::create_directories(dir);
    touch(dir / "1.oxl");
    touch(dir / "_c.oxl");
    // The empty text is contained in every name, so both files match.
    Lambda::removeFilesContainingSubstring(Uuid("win2"), "");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(LambdaDirectoriesTest, WindowWithoutADirectoryIsLeftAlone)
{
    touch(store / "SS_sibling");
    EXPECT_NO_THROW(Lambda::removeFilesContainingSubstring(Uuid("absent"), "SS_"));
    EXPECT_TRUE(fs::exists(store / "SS_sibling"));
}

// Removal is not recursive: the empty folder in the earlier test could go, but this one holds a
// file and the call throws.
TEST_F(LambdaDirectoriesTest, NonEmptyFolderWithTheTextIsAnError)
{
    const fs::path dir = store / "win3";
    fs::create_directories(dir / "SS_full");
    touch(dir / "SS_full" / "inner");
    EXPECT_THROW(Lambda::removeFilesContainingSubstring(Uuid("win3"), "SS_"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "SS_full" / "inner"));
}

TEST_F(LambdaDirectoriesTest, IdsThatAreNoPlainDirectoryNameAreRefused)
{
    // Each of these would reach the storage directory itself or a directory
    // beside it.
    fs::create_directories(root / "x");
    touch(root / "x" / "SS_victim");
    touch(store / "SS_sibling");
    touch(root / "SS_outside");
    // The last id needs its length of 7, since building it from the literal alone would stop at
    // the NUL and leave the harmless name "ok".
    const std::vector<std::string> ids = {"../x", "..", ".", "", "a/../..", "/x", std::string("ok\0../x", 7)};
    for (const std::string& id : ids)
    {
        EXPECT_THROW(Lambda::removeFilesContainingSubstring(Uuid(id), "SS_"), OstrelInvalidArgumentException)
            << id;
    }
    EXPECT_TRUE(fs::exists(root / "x" / "SS_victim"));
    EXPECT_TRUE(fs::exists(store / "SS_sibling"));
    EXPECT_TRUE(fs::exists(root / "SS_outside"));
}

TEST_F(LambdaDirectoriesTest, SymlinkedWindowDirectoryIsRefused)
{
    fs::create_directories(root / "elsewhere");
    touch(root / "elsewhere" / "SS_victim");
    fs::create_directory_symlink(root / "elsewhere", store / "win4");
    // The id is a plain name here and the problem lies on disk, hence the runtime exception and
    // not the invalid-argument one.
    EXPECT_THROW(Lambda::removeFilesContainingSubstring(Uuid("win4"), "SS_"), OstrelRuntimeException);
    EXPECT_TRUE(fs::exists(root / "elsewhere" / "SS_victim"));
}

// Links inside the directory are treated differently from a linked window directory: the link
// itself is removed. Even a link to a folder with content causes no error, because only the link
// has to go.
TEST_F(LambdaDirectoriesTest, SymlinkEntriesAreRemovedWithoutTouchingTheirTargets)
{
    const fs::path dir = store / "win5";
    fs::create_directories(dir);
    fs::create_directories(root / "target");
    touch(root / "target" / "SS_keep");
    touch(root / "SS_file");
    fs::create_directory_symlink(root / "target", dir / "SS_dirlink");
    fs::create_symlink(root / "SS_file", dir / "SS_filelink");

    Lambda::removeFilesContainingSubstring(Uuid("win5"), "SS_");

    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(fs::exists(root / "target" / "SS_keep"));
    EXPECT_TRUE(fs::exists(root / "SS_file"));
}

TEST_F(LambdaDirectoriesTest, WindowDirectoryOfAnotherUserIsRefused)
{
    const fs::path dir = store / "win6";
    fs::create_directories(dir);
    touch(dir / "SS_theirs");
    // Picks an owner that differs from the effective user in either case. Without the privilege to
    // give files away the chown fails and the test is skipped.
    const uid_t other = geteuid() == 0 ? 65534 : 0;
    if (chown(dir.c_str(), other, static_cast<gid_t>(-1)) != 0)
    {
        GTEST_SKIP() << "cannot give a directory to another user here";
    }
    EXPECT_THROW(Lambda::removeFilesContainingSubstring(Uuid("win6"), "SS_"), OstrelRuntimeException);
    EXPECT_TRUE(fs::exists(dir / "SS_theirs"));
}
