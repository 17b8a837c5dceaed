#include "actions/AtomicFileWriter.h"
#include "actions/SaveLock.h"
#include "core/Exceptions.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace ostrel::test
{
namespace
{
using action::AtomicFileWriter;

class AtomicFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-writer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        target = folder + "/target.txt";
        writeFile(target, "old\n");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    std::string folder;
    std::string target;
};

// The new file has no name while it is written: a run that ends part-way,
// however it ends (here without running a destructor, as a kill would),
// leaves nothing beside the target.
TEST_F(AtomicFileWriterTest, NothingIsLeftOfARunThatEndsWhileWriting)
{
    const int status = runInChild([&] {
        AtomicFileWriter writer(target);
        writer.write(std::vector<char>(100000, 'x'), 100000);
        std::_Exit(0);
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(names(), std::set<std::string>{"target.txt"});

    AtomicFileWriter writer(target);
    writer.write({'n', 'e', 'w', '\n'}, 4);
    writer.finish(nullptr);
    EXPECT_EQ(names(), std::set<std::string>{"target.txt"});
    EXPECT_EQ(writer.replace(target), "");
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_EQ(names(), std::set<std::string>{"target.txt"});
}

// A file under a hidden name is removed only when it is a leftover of an
// ended run: the user's, held by no live save, and of mode 0600 or marked
// as a save's own by an older build whatever its mode, wherever it is among
// the hidden names. Another user's file, one of another mode without the
// mark and one a save holds stay.
TEST_F(AtomicFileWriterTest, OnlyLeftoversOfEndedRunsAreRemoved)
{
    const std::string leftover = AtomicFileWriter::hiddenName(target, 0);
    const std::string held = AtomicFileWriter::hiddenName(target, 1);
    const std::string users = AtomicFileWriter::hiddenName(target, 2);
    const std::string another = AtomicFileWriter::hiddenName(target, 3);
    const std::string finished = AtomicFileWriter::hiddenName(target, 4);
    const std::string afterGap = AtomicFileWriter::hiddenName(target, 6);
    for (const std::string& name : {leftover, held, users, another, finished, afterGap})
    {
        writeFile(name, "part");
        ::chmod(name.c_str(), 0600);
    }
    ::chmod(users.c_str(), 0644);
    // What a save of an older build killed just before its rename leaves:
    // its file, marked, of the target's mode.
    ::chmod(finished.c_str(), 0644);
    ASSERT_EQ(::setxattr(finished.c_str(), "user.ostrel.save", "", 0, 0), 0);
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::chown(another.c_str(), NOBODY, NOBODY), 0);
    }
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    AtomicFileWriter::removeLeftovers(target);

    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_EQ(std::filesystem::exists(another), ::geteuid() == 0);
    EXPECT_FALSE(std::filesystem::exists(finished));
    // A free name before a leftover does not hide it.
    EXPECT_FALSE(std::filesystem::exists(afterGap));
    ::close(holder);
}

// The hidden name of a file whose name is near the limit still fits it,
// cut at a character's boundary, and the writer works under it.
TEST_F(AtomicFileWriterTest, HiddenNamesFitTheNameLimit)
{
    const std::string multibyte = std::string(1, '\xC3') + '\xA9'; // é
    std::string accented;
    for (int i = 0; i < 127; ++i)
    {
        accented += multibyte;
    }
    for (const std::string& base : {std::string(251, 'm'), std::string(255, 'm'), accented})
    {
        SCOPED_TRACE(base.size());
        const std::string longTarget = folder + "/" + base;
        writeFile(longTarget, "old\n");
        for (unsigned attempt : {0u, 1u, 12u})
        {
            const std::string hidden = AtomicFileWriter::hiddenName(longTarget, attempt);
            const std::string name = hidden.substr(folder.size() + 1);
            EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_EQ(name.front(), '.');
            // Never cut inside a character: only whole "é" before ".oxl".
            const std::string suffix = (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".oxl";
            ASSERT_EQ(name.substr(name.size() - suffix.size()), suffix);
            const std::string kept = name.substr(1, name.size() - 1 - suffix.size());
            EXPECT_EQ(base.compare(0, kept.size(), kept), 0);
            if (base == accented)
            {
                EXPECT_EQ(kept.size() % 2, 0u);
            }
        }
        AtomicFileWriter writer(longTarget);
        writer.write({'n'}, 1);
        writer.finish(nullptr);
        writer.keep();
        EXPECT_EQ(readFile(writer.getPath()), "n");
        std::filesystem::remove(writer.getPath());
        AtomicFileWriter replacing(longTarget);
        replacing.write({'n', 'e', 'w'}, 3);
        replacing.finish(nullptr);
        EXPECT_EQ(replacing.replace(longTarget), "");
        EXPECT_EQ(readFile(longTarget), "new");
    }
}

// A name of dots that ends as the suffix does, at the limit, shortens into
// itself: the hidden name is another all the same, and the file survives
// its save.
TEST_F(AtomicFileWriterTest, AHiddenNameIsNeverTheTargetsOwn)
{
    for (const std::string& base : {std::string(252, '.') + "oxl", std::string(250, '.') + "1.oxl"})
    {
        const std::string ownTarget = folder + "/" + base;
        writeFile(ownTarget, "old\n");
        for (unsigned attempt : {0u, 1u})
        {
            EXPECT_NE(AtomicFileWriter::hiddenName(ownTarget, attempt), ownTarget) << attempt;
        }
        AtomicFileWriter replacing(ownTarget);
        replacing.write({'n', 'e', 'w'}, 3);
        replacing.finish(nullptr);
        EXPECT_EQ(replacing.replace(ownTarget), "");
        EXPECT_EQ(readFile(ownTarget), "new");
        std::filesystem::remove(ownTarget);
    }
}

// A file written for a name that held nothing never replaces what another
// program put there meanwhile: the new file goes, the other stays.
TEST_F(AtomicFileWriterTest, ANewNameTakenMeanwhileIsNotReplaced)
{
    const std::string fresh = folder + "/fresh.txt";
    AtomicFileWriter taken(fresh);
    taken.write({'n', 'e', 'w', '\n'}, 4);
    taken.finish(nullptr);
    writeFile(fresh, "theirs\n");

    EXPECT_THROW(taken.replace(fresh, true), utils::exception::OstrelFileConcurrentlyModifiedException);
    EXPECT_EQ(readFile(fresh), "theirs\n");
    EXPECT_EQ(names(), (std::set<std::string>{"target.txt", "fresh.txt"}));

    std::filesystem::remove(fresh);
    AtomicFileWriter free(fresh);
    free.write({'n', 'e', 'w', '\n'}, 4);
    free.finish(nullptr);
    EXPECT_EQ(free.replace(fresh, true), "");
    EXPECT_EQ(readFile(fresh), "new\n");
}

// A rename that fails leaves what the target's name holds as it was and
// nothing beside it, and says why with the target's name, never the
// hidden one that means nothing to its user.
TEST_F(AtomicFileWriterTest, AFailedRenameLeavesTheTargetAndNothingBesideIt)
{
    const std::string occupied = folder + "/occupied";
    std::filesystem::create_directory(occupied);
    writeFile(occupied + "/inside.txt", "theirs\n");
    for (const bool named : {false, true})
    {
        SCOPED_TRACE(named);
        AtomicFileWriter writer(occupied);
        writer.write({'n', 'e', 'w', '\n'}, 4);
        writer.finish(nullptr);
        if (named)
        {
            writer.name();
        }
        try
        {
            static_cast<void>(writer.replace(occupied));
            ADD_FAILURE() << "the rename over a folder that holds a file went through";
        }
        catch (const utils::exception::OstrelRuntimeException& error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find(occupied + " "), std::string::npos) << message;
            EXPECT_EQ(message.find(".oxl"), std::string::npos) << message;
        }
        EXPECT_EQ(names(), (std::set<std::string>{"target.txt", "occupied"}));
        EXPECT_EQ(readFile(occupied + "/inside.txt"), "theirs\n");
    }
}

// A save killed at its rename leaves its file complete, of the target's
// mode, under a hidden name: the next look removes it whatever that mode,
// one its owner may neither read nor write included, since the save
// recorded it under the target's lock. A file of the user's own of that
// mode under another hidden name stays.
TEST_F(AtomicFileWriterTest, TheFileOfASaveEndedAtItsRenameIsALeftoverWhateverItsMode)
{
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const bool root = ::geteuid() == 0;
    const std::string killed = AtomicFileWriter::hiddenName(target, 0);
    const std::string users = AtomicFileWriter::hiddenName(target, 1);
    for (const mode_t mode : {0644, 0444, 0000})
    {
        SCOPED_TRACE(mode);
        writeFile(users, "mine");
        ASSERT_EQ(::chmod(users.c_str(), mode), 0);
        if (root)
        {
            ASSERT_EQ(::chown(users.c_str(), NOBODY, NOBODY), 0);
        }
        // As an ordinary user, to whom a file of mode 0000 is closed.
        const int ended = runInChild(
            [&] {
                AtomicFileWriter writer(target);
                writer.write({'n', 'e', 'w'}, 3);
                action::SaveLock lock;
                if (lock.take(target, {std::chrono::milliseconds(50), {}, [] { return false; }}) !=
                    action::SaveLock::Outcome::LOCKED)
                {
                    return 1;
                }
                writer.recordIn(lock);
                struct stat permissions
                {
                };
                permissions.st_mode = S_IFREG | mode;
                writer.finish(nullptr, &permissions);
                if (writer.name() != killed)
                {
                    return 2;
                }
                std::_Exit(0);
                return 0;
            },
            root);
        ASSERT_EQ(ended, 0);
        struct stat left
        {
        };
        ASSERT_EQ(::stat(killed.c_str(), &left), 0);
        EXPECT_EQ(left.st_mode & 07777, mode);

        EXPECT_EQ(runInChild(
                      [&] {
                          AtomicFileWriter::removeLeftovers(target);
                          return 0;
                      },
                      root),
                  0);
        EXPECT_EQ(names(), (std::set<std::string>{"target.txt", users.substr(folder.size() + 1)}));
        std::filesystem::remove(users);
    }
}

// A saved file carries nothing of the save, whatever the mode it takes.
TEST_F(AtomicFileWriterTest, ASavedFileCarriesNoMark)
{
    if (::setxattr(target.c_str(), "user.probe", "", 0, 0) != 0)
    {
        GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    for (const mode_t mode : {0644, 0444})
    {
        SCOPED_TRACE(mode);
        AtomicFileWriter writer(target);
        writer.write({'n', 'e', 'w', '\n'}, 4);
        struct stat permissions
        {
        };
        permissions.st_mode = S_IFREG | mode;
        writer.finish(nullptr, &permissions);
        EXPECT_EQ(writer.replace(target), "");
        EXPECT_EQ(::listxattr(target.c_str(), nullptr, 0), 0);
        struct stat found
        {
        };
        ASSERT_EQ(::stat(target.c_str(), &found), 0);
        EXPECT_EQ(found.st_mode & 07777, mode);
    }
}

TEST_F(AtomicFileWriterTest, SkippedBytesStayHoles)
{
    constexpr uint64_t MIB = 1 << 20;
    AtomicFileWriter writer(target);
    writer.write({'a'}, 1);
    writer.skip(8 * MIB);
    writer.write({'b'}, 1);
    writer.skip(2 * MIB);
    writer.finish(nullptr);
    EXPECT_EQ(writer.replace(target), "");

    struct stat status
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(static_cast<uint64_t>(status.st_size), 10 * MIB + 2);
    EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, MIB);
    const int fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string bytes(3, '?');
    EXPECT_EQ(::pread(fd, bytes.data(), 3, 0), 3);
    EXPECT_EQ(bytes, std::string("a\0\0", 3));
    EXPECT_EQ(::pread(fd, bytes.data(), 3, 8 * MIB), 3);
    EXPECT_EQ(bytes, std::string("\0b\0", 3));
    ::close(fd);
}
} // namespace
} // namespace ostrel::test
