#include "actions/AtomicFileWriter.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrel::test
{
namespace
{
// An ordinary user may not give a file to another user: the owner asked
// for is left aside and the new file is finished as its creator's. Run as
// nobody in a child process (root may give any owner).
TEST(AtomicFileWriterTest, OwnerThatMayNotBeGivenIsLeftAside)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "only root can run a process as another user here";
    }
    char pattern[] = "/tmp/ostrel-writer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "/.target.oxl";

    struct stat rootOwned {};
    rootOwned.st_uid = 0;
    rootOwned.st_gid = 0;
    const int status = runInChild(
        [&] {
            action::AtomicFileWriter writer(path);
            writer.write({'a', 'b'}, 2);
            writer.finish(nullptr, &rootOwned);
            return 0;
        },
        true);
    EXPECT_EQ(status, 0) << "101: finish threw, 100: could not become nobody";
    struct stat written {};
    ASSERT_EQ(::stat(path.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, NOBODY);
    EXPECT_EQ(written.st_size, 2);
    std::filesystem::remove_all(folder);
}
} // namespace
} // namespace ostrel::test
