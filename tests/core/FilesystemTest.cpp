/*
 * Pins down how the file system wrapper answers for real entries on disk, including the paths that
 * are missing or empty. Most tests build what they need in a temporary directory, call the
 * wrapper, and compare its answer with std::filesystem or a known value. Failures come in
 * different forms, which the tests keep apart: an empty list or false, a -1 return, a standard
 * exception, or the project's own exception with an exact message. A subclass with a fixed path
 * resolver shows that directory creation can be redirected by overriding one method.
 */
#include "core/Exceptions.h"
#include "core/Filesystem.h"

#include "tests/core/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

using ostrel::test::HomeGuard;
using ostrel::test::TempDir;
using ostrel::utils::Filesystem;
using ostrel::utils::FilesystemInterface;
using ostrel::utils::exception::OstrelRuntimeException;

namespace
{
// The temporary stream closes at the end of the statement, so the content is on disk before the
// caller goes on. An existing file is truncated.
void touch(const std::string& path, const std::string& content = "")
{
    std::ofstream(path, std::ios::binary) << content;
}

// Only the project's runtime exception is turned into text; another type escapes and fails the
// test. The fallback string makes a call that wrongly succeeds show up as a message mismatch.
std::string runtimeMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const OstrelRuntimeException& error)
    {
        return error.what();
    }
    return "(no exception)";
}
} // namespace

TEST(FilesystemTest, ListingAndEmptiness)
{
    TempDir dir;
    Filesystem fs;
    EXPECT_TRUE(fs.isFolderEmpty(dir.path));
    touch(dir.path + "/a");
    auto names = fs.getAllFiles(dir.path);
    // Directory order is not specified, so the names are sorted before they are compared. The dot
    // entries are part of the listing, so emptiness cannot simply mean a listing without names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a"}));
    EXPECT_FALSE(fs.isFolderEmpty(dir.path));
    // A directory that cannot be listed is never taken as empty.
    EXPECT_TRUE(fs.getAllFiles(dir.path + "/missing").empty());
    EXPECT_FALSE(fs.isFolderEmpty(dir.path + "/missing"));
}

TEST(FilesystemTest, KindsOfEntries)
{
    TempDir dir;
    Filesystem fs;
    const std::string file = dir.path + "/f";
    touch(file, "12345");
    EXPECT_TRUE(fs.isRegularFile(file));
    EXPECT_FALSE(fs.isFileDirectory(file));
    EXPECT_TRUE(fs.isFileDirectory(dir.path));
    EXPECT_FALSE(fs.isRegularFile(dir.path));
    EXPECT_TRUE(fs.isFileExist(file));
    EXPECT_TRUE(fs.isFolderExist(file)); // any kind of entry counts
    EXPECT_FALSE(fs.isFileExist(file + "x"));
    EXPECT_FALSE(fs.isRegularFile(file + "x"));
    EXPECT_EQ(fs.getFileSize(file), 5u);
    // A missing file gives the standard library's exception here, not the project's own, so
    // runtimeMessage would not catch it.
    EXPECT_THROW(fs.getFileSize(file + "x"), std::filesystem::filesystem_error);
    EXPECT_TRUE(fs.hasFolderExecutePermissions(dir.path));
}

TEST(FilesystemTest, WritePermissionsAskTheParentFolder)
{
    TempDir dir;
    Filesystem fs;
    // The entry itself need not exist: its parent does and is writable, which is enough. On the
    // next line the parent is missing too, and the answer is false.
    EXPECT_TRUE(fs.hasFolderWritePermissions(dir.path + "/not-yet-there"));
    EXPECT_FALSE(fs.hasFolderWritePermissions(dir.path + "/missing/file"));
    // The folder of "/file" is the root.
    EXPECT_EQ(fs.hasFolderWritePermissions("/file"), ::access("/", W_OK) == 0);
}

TEST(FilesystemTest, RemoveFileAndDir)
{
    TempDir dir;
    Filesystem fs;
    touch(dir.path + "/f");
    std::filesystem::create_directory(dir.path + "/d");
    EXPECT_EQ(fs.removeFile(dir.path + "/f"), 0);
    // The second removal finds nothing and reports -1 instead of throwing.
    EXPECT_EQ(fs.removeFile(dir.path + "/f"), -1);
    EXPECT_EQ(fs.removeDir(dir.path + "/d"), 0);
    EXPECT_EQ(fs.removeDir(dir.path + "/d"), -1);
}

TEST(FilesystemTest, AbsolutePath)
{
    HomeGuard home;
    Filesystem fs;
    EXPECT_EQ(fs.getAbsolutePath(""), "");
    EXPECT_EQ(fs.getAbsolutePath("~"), home.home.path);
    // The folder must exist before it is resolved, since a missing path throws. The result has
    // neither the ".." step nor the trailing slash.
    std::filesystem::create_directory(home.home.path + "/sub");
    EXPECT_EQ(fs.getAbsolutePath("~/sub/../sub/"), home.home.path + "/sub");
    EXPECT_EQ(fs.getAbsolutePath("."), std::filesystem::current_path().string());
    // Both calls must name the expanded path, so the message for "~/missing" shows the home
    // directory and not the tilde. The space at the end belongs to the message.
    const std::string missing = home.home.path + "/missing";
    EXPECT_EQ(runtimeMessage([&] { fs.getAbsolutePath(missing); }), "Path is invalid : " + missing + " ");
    EXPECT_EQ(runtimeMessage([&] { fs.getAbsolutePath("~/missing"); }), "Path is invalid : " + missing + " ");
}

TEST(FilesystemTest, CurrentDirectoryAndUser)
{
    Filesystem fs;
    EXPECT_EQ(fs.getCurrentDirectory(), std::filesystem::current_path().string());
    EXPECT_FALSE(fs.getUserName().empty());
}

TEST(FilesystemTest, CreateDirectory)
{
    TempDir dir;
    Filesystem fs;
    fs.createDirectory(dir.path + "/", "abc");
    EXPECT_TRUE(fs.isFileDirectory(dir.path + "/abc"));
    EXPECT_EQ(runtimeMessage([&] { fs.createDirectory(dir.path + "/", "abc"); }),
              "Cannot create dir : " + dir.path + "/ abc 17 ");
    EXPECT_EQ(runtimeMessage([&] { fs.createDirectory(dir.path + "/missing", "abc"); }),
              "Path is invalid : " + dir.path + "/missing ");
}

namespace
{
// Resolves every path to a fixed directory, to show that createDirectory
// goes through the interface.
class RedirectingFilesystem : public Filesystem
{
public:
    // In the initializer the outer name is the member and the inner one is the parameter, which is
    // moved from.
    explicit RedirectingFilesystem(std::string target) : target(std::move(target)) {}
    std::string getAbsolutePath(const std::string&) override { return target; }

private:
    std::string target;
};
} // namespace

TEST(FilesystemTest, CreateDirectoryResolvesThroughTheInterface)
{
    TempDir dir;
    std::unique_ptr<FilesystemInterface> fs = std::make_unique<RedirectingFilesystem>(dir.path);
    // The folder "anything" is never created, so "made" can only appear under the temporary
    // directory if the overridden resolver was used.
    fs->createDirectory("anything", "made");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/made"));
}

TEST(FilesystemTest, DiskSpaceIsMeasuredWhereThePathLives)
{
    TempDir dir;
    Filesystem fs;
    const auto available = std::filesystem::space(dir.path).available;
    // The room must be strictly greater than the request, so on a full disk even a request for 0
    // bytes would be refused and the checks below would fail.
    ASSERT_GT(available, 0u);
    EXPECT_TRUE(fs.hasDiskEnoughSpace(dir.path + "/x", 0));
    // The extra 1 GiB keeps the answer false even if other programs free some space between the
    // two measurements.
    EXPECT_FALSE(fs.hasDiskEnoughSpace(dir.path + "/x", available + 1024 * 1024 * 1024ULL));
    EXPECT_TRUE(fs.hasDiskEnoughSpace(dir.path + "/not/yet/there/x", 0));
    EXPECT_TRUE(fs.hasDiskEnoughSpace("relative-name-that-is-not-there", 0));
    EXPECT_FALSE(fs.hasDiskEnoughSpace("", 0));
}

TEST(FilesystemTest, DiskSpaceOfAnotherFileSystemIsNotTheRootOne)
{
    // /dev/shm is a tmpfs of its own on Linux; the answer must come from
    // it and not from "/dev" (the first component of the path).
    Filesystem fs;
    std::error_code error;
    const auto shm = std::filesystem::space("/dev/shm", error);
    const auto dev = std::filesystem::space("/dev", error);
    if (error || shm.available == dev.available)
    {
        GTEST_SKIP() << "/dev/shm and /dev are not separate file systems with different free space here";
    }
    const std::string target = "/dev/shm/ostrel-space-probe";
    // With 8 units free in /dev/shm and 4 in /dev, the request is 4: 8 > 4 gives true, while
    // measuring /dev would give 4 > 4, false. With the numbers swapped the expected answer is
    // false, and measuring /dev would say true.
    const uint64_t between = std::min(shm.available, dev.available);
    // Asked for the smaller of the two, only the file system with more room says yes.
    EXPECT_EQ(fs.hasDiskEnoughSpace(target, between), shm.available > between);
}
