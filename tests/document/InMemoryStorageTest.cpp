/*
 * Checks the in-memory storage through its public calls: growth by single values and chunks, the
 * cursor, a simulated reload, and construction from a stream. Tests build their own storage inside
 * a shared fixture, so no content carries over between them. Several compare the final text
 * through a helper that moves the cursor, so position checks have to come before it.
 */
#include "document/InMemoryStorage.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using ostrel::test::StorageEnvironment;
using ostrel::utils::datatypes::ChangeType;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::InMemoryStorage;

namespace
{
std::string contentOf(InMemoryStorage& storage)
{
    std::vector<char> buffer(storage.getSize());
    storage.setCursor(0);
    storage.readChunk(buffer, buffer.size(), false);
    return std::string(buffer.begin(), buffer.end());
}

class InMemoryStorageTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture per test, so this member exists before the body creates a
    // storage and outlives it.
    StorageEnvironment environment;
};
} // namespace

TEST_F(InMemoryStorageTest, NewStorageIsEmpty)
{
    InMemoryStorage s("name", false);
    EXPECT_EQ(s.getSize(), 0U);
    EXPECT_EQ(s.getPath(), "");
    EXPECT_EQ(s.getAbsolutePath(), "");
    EXPECT_EQ(s.getPermissions(), nullptr);
    EXPECT_FALSE(s.wasFileCreated());
    EXPECT_EQ(s.reload(false), std::nullopt);
    EXPECT_EQ(s.getName(), "name");
    s.changeName("other");
    EXPECT_EQ(s.getName(), "other");
}

TEST_F(InMemoryStorageTest, SingleValuesAreAppended)
{
    InMemoryStorage s("name", false);
    s << 'a';
    s.setCursor(0);
    s << 'b';
    // Writes ignore the cursor: honouring it would overwrite 'a' and end with "bc" instead of
    // "abc". Each write also leaves the cursor at the end, hence position 3.
    s.setCursor(1);
    s << U'c';
    EXPECT_EQ(s.getCurrentPointerPosition(), 3U);
    EXPECT_EQ(contentOf(s), "abc");
}

TEST_F(InMemoryStorageTest, WriteChunkLeavesTheReadPosition)
{
    InMemoryStorage s("name", false);
    s.writeChunk(std::vector<char>{'x', 'y', 'z'}, 3);
    EXPECT_EQ(s.getCurrentPointerPosition(), 0U);
    EXPECT_EQ(s.getSize(), 3U);
}

TEST_F(InMemoryStorageTest, MockedReloadIsReportedOnce)
{
    InMemoryStorage s("name", false);
    s.overrideMetadata(AbstractStorage::MetadataPOD(ChangeType::INSERT));
    const auto before = s.getLastReloadTimestamp();
    s.mockReloadStorageContent({'1', '2', '3', '4', '5'});
    EXPECT_EQ(s.reload(false), std::make_pair(uint64_t{32}, uint64_t{5}));
    EXPECT_EQ(s.reload(false), std::nullopt);
    // Greater-or-equal, because both timestamps may fall on the same clock tick.
    EXPECT_GE(s.getLastReloadTimestamp(), before);
    EXPECT_EQ(contentOf(s), "12345");
}

TEST_F(InMemoryStorageTest, CopyTakesTheWholeSourceAndRewindsIt)
{
    std::stringstream source("0123456789");
    // Starting mid-stream proves the copy rewinds first; copying from here would yield only "789".
    source.seekg(7);
    InMemoryStorage copy("copy", source, std::chrono::nanoseconds(42));
    EXPECT_EQ(copy.getSize(), 10U);
    EXPECT_EQ(copy.getCurrentPointerPosition(), 0U);
    // tellg() returns -1 on a failed stream, so 0 also shows the error state was cleared.
    EXPECT_EQ(source.tellg(), 0);
    EXPECT_EQ(copy.getLastModificationTimestamp().count(), 42);
    EXPECT_EQ(contentOf(copy), "0123456789");

    std::stringstream empty;
    InMemoryStorage fromEmpty("copy", empty, std::chrono::nanoseconds(1));
    EXPECT_EQ(fromEmpty.getSize(), 0U);
    fromEmpty << 'a';
    EXPECT_EQ(contentOf(fromEmpty), "a");
}

TEST_F(InMemoryStorageTest, AppendChunkAddsOnlyWhatWasRead)
{
    InMemoryStorage s("name", false);
    s.writeChunk(std::vector<char>{'a', 'b', 'c', 'd'}, 4);
    std::vector<char> buffer{'>'};
    s.setCursor(1);
    s.appendChunk(buffer, 2, false);
    // Only 'd' remains from offset 3, so asking for 5 grows the buffer by one, without padding.
    s.setCursor(3);
    s.appendChunk(buffer, 5, false);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), ">bcd");
}
