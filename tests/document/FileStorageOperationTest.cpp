// The cursor bookkeeping of a file storage: deferred seeks, moves to where
// the cursor already stands, and one existence check per operation.

#include "document/FileStorage.h"
#include "document/FileStorageFactory.h"

#include "core/Exceptions.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ostrel::test::readFile;
using ostrel::test::StorageEnvironment;
using ostrel::test::StorageTempDir;
using ostrel::test::writeFile;
using ostrel::utils::exception::OstrelFileNotExistException;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::FileStorageFactory;
using ostrel::utils::storage::StorageOperation;

namespace
{
class FileStorageOperationTest : public ::testing::TestWithParam<bool>
{
protected:
    StorageEnvironment environment;
    StorageTempDir dir;

    std::shared_ptr<AbstractStorage> open(const std::string& name, const std::string& content)
    {
        writeFile(dir.file(name), content);
        return FileStorageFactory().getStorageWithUtf8Check(dir.file(name));
    }
    // A storage written through: a document is only read, so a file of the
    // change store.
    std::shared_ptr<AbstractStorage> openWritable(const std::string& name, const std::string& content)
    {
        writeFile(dir.file(name), content);
        return std::make_shared<ostrel::utils::storage::FileStorage>(dir.file(name), false);
    }
};

std::string read(AbstractStorage& s, uint64_t n, bool complete = false)
{
    std::vector<char> buffer;
    s.readChunk(buffer, n, complete);
    return {buffer.begin(), buffer.end()};
}
} // namespace

// Every way of touching the stream sees the cursor that setCursor and the
// reads left, inside one operation (param true) and outside.
TEST_P(FileStorageOperationTest, CursorMovesReachEveryAccess)
{
    auto s = openWritable("f", "0123456789\nabc\n");
    std::unique_ptr<StorageOperation> operation;
    if (GetParam())
    {
        operation = std::make_unique<StorageOperation>(*s);
    }
    s->setCursor(5);
    EXPECT_EQ(s->getCurrentPointerPosition(), 5U);
    EXPECT_EQ(s->peek(), '5');
    EXPECT_EQ(read(*s, 3), "567");
    EXPECT_EQ(s->getCurrentPointerPosition(), 8U);
    s->setCursor(8);
    EXPECT_EQ(read(*s, 2), "89");
    EXPECT_EQ(s->peek(1), '1');
    EXPECT_EQ(s->getCurrentPointerPosition(), 10U);

    s->setCursor(2);
    EXPECT_EQ(s->getLine(), "23456789");
    EXPECT_EQ(s->getCurrentPointerPosition(), 11U);

    s->setCursor(3);
    s->writeCharacter('X');
    EXPECT_EQ(s->getCurrentPointerPosition(), 4U);
    s->setCursor(0);
    EXPECT_EQ(read(*s, 5), "012X4");

    s->setCursor(7);
    EXPECT_EQ(s->getRawStream().get(), '7');
    EXPECT_EQ(s->getCurrentPointerPosition(), 8U);

    // Past the end: the bytes there, and the cursor at the end.
    s->setCursor(13);
    EXPECT_EQ(read(*s, 10).substr(0, 2), "c\n");
    EXPECT_EQ(s->getCurrentPointerPosition(), 15U);

    s->setCursor(1);
    *s << std::string("tail");
    EXPECT_EQ(s->getCurrentPointerPosition(), 1U);
    EXPECT_EQ(read(*s, 2), "12");
    operation.reset();
    EXPECT_EQ(readFile(dir.file("f")), "012X456789\nabc\ntail");
}

// Completion reads continuation bytes ahead and steps back; the cursor is
// just after the bytes asked for, with and without room in the buffer.
TEST_P(FileStorageOperationTest, CompletedReadLeavesTheCursorAfterTheBytesAskedFor)
{
    auto s = open("u", "a\xC3\xA9 b\xE2\x82\xAC");
    std::unique_ptr<StorageOperation> operation;
    if (GetParam())
    {
        operation = std::make_unique<StorageOperation>(*s);
    }
    for (bool room : {false, true})
    {
        SCOPED_TRACE(room);
        std::vector<char> buffer(2);
        if (room)
        {
            buffer.reserve(8);
        }
        s->setCursor(0);
        s->readChunk(buffer, 2, true);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "a\xC3\xA9");
        EXPECT_EQ(s->getCurrentPointerPosition(), 2U);
        EXPECT_EQ(read(*s, 1), "\xA9");
        s->setCursor(5);
        EXPECT_EQ(read(*s, 2, true), "\xE2\x82\xAC");
        EXPECT_EQ(s->getCurrentPointerPosition(), 7U);
    }
}

INSTANTIATE_TEST_SUITE_P(InsideAndOutsideAnOperation, FileStorageOperationTest, ::testing::Bool());

// A file gone before an operation is reported by its first cursor call;
// within the operation the file is asked for once; after it, every call asks
// again.
TEST(FileStorageOperationExistenceTest, VanishedFileIsReportedOncePerOperation)
{
    StorageEnvironment environment;
    StorageTempDir dir;
    const std::string path = dir.file("gone");
    writeFile(path, "0123456789");
    auto s = FileStorageFactory().getStorageWithUtf8Check(path);
    const std::string expected = "File : " + path + " don't exist ";
    {
        StorageOperation operation(*s);
        s->setCursor(2);
        std::filesystem::remove(path);
        EXPECT_NO_THROW(s->setCursor(4));
        EXPECT_EQ(read(*s, 2), "45");
    }
    for (int round = 0; round < 2; ++round)
    {
        StorageOperation operation(*s);
        try
        {
            s->getCurrentPointerPosition();
            ADD_FAILURE() << "no exception";
        }
        catch (const OstrelFileNotExistException& e)
        {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    try
    {
        s->setCursor(1);
        ADD_FAILURE() << "no exception";
    }
    catch (const OstrelFileNotExistException& e)
    {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}
