/*
 * Tests a cache of unsaved insertions, kept as runs of bytes that are identified by a window id
 * and a file offset. A run is created by a write at inner offset 0, grows by insertion at any
 * tested inner offset, and is read back in slices; a request outside it throws a cache miss with a
 * fixed message. Each run also has a node in a doubly linked list with the most recently written
 * run at the head, and that list and the byte total must keep in step with the runs. The list is
 * exercised on its own at the end.
 */
#include "document/Cache.h"

#include "core/Exceptions.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ostrel::cache::Cache;
using ostrel::cache::List;
using ostrel::test::bytesOf;
using ostrel::test::textOf;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::exception::OstrelCacheMissException;

namespace
{
// File offsets of the runs from head to tail; checks the back links and
// the tail on the way.
std::vector<uint64_t> recencyOrder(const Cache& cache)
{
    // Walks from head to tail and compares each back link with the node just visited. previous
    // starts out null, so the head must have no predecessor, and after the loop it is the last
    // node, which must be the tail. For an empty list both are null.
    std::vector<uint64_t> order;
    std::shared_ptr<List::Node> previous;
    for (auto node = cache.getList().getHead(); node; node = node->getNext())
    {
        EXPECT_EQ(node->getPrevious(), previous);
        order.push_back(node->getChangesInfo().first);
        previous = node;
    }
    EXPECT_EQ(cache.getList().getLeastRecentlyUsed(), previous);
    EXPECT_EQ(cache.getList().getCount(), order.size());
    return order;
}

std::string missMessage(const std::function<void()>& call)
{
    // Only a cache miss is turned into text; another exception leaves the helper and fails the
    // test. The marker returned without a throw matches none of the expected messages, so a
    // missing exception fails the comparison.
    try
    {
        call();
    }
    catch (const OstrelCacheMissException& e)
    {
        return e.what();
    }
    return "<no miss>";
}

// Two ids allow the same file offset to be used in both windows, which shows that runs are kept
// apart per window.
const Uuid window("0123456789abcdef0123456789abcdef");
const Uuid otherWindow("fedcba9876543210fedcba9876543210");
} // namespace

TEST(CacheTest, FirstInsertionCreatesRunOnlyAtInnerOffsetZero)
{
    Cache cache;
    // The pair is the run's file offset and the position inside the run. No run exists at 10, so
    // inner offset 3 has nothing to attach to, and the refused write must leave neither bytes nor
    // a list node behind.
    EXPECT_EQ(missMessage([&] { cache.addChanges(window, {10, 3}, bytesOf("ab"), 2); }), "Already dumped ");
    EXPECT_FALSE(cache.isCharacterInCache(window, 10));
    EXPECT_EQ(cache.getTotalBytes(), 0u);
    EXPECT_TRUE(cache.getList().isListEmpty());

    cache.addChanges(window, {10, 0}, bytesOf("abc"), 3);
    EXPECT_TRUE(cache.isCharacterInCache(window, 10));
    EXPECT_FALSE(cache.isCharacterInCache(otherWindow, 10));
    EXPECT_EQ(textOf(cache.getChanges(window, 10, 0, 3)), "abc");
    EXPECT_EQ(cache.getTotalBytes(), 3u);
}

TEST(CacheTest, InsertionIntoRunShiftsLaterBytes)
{
    struct Case
    {
        // Position inside "abc" where "xy" goes in: 0 puts it in front, 1 splits the run after
        // "a", and 3 equals the run's length and appends.
        uint64_t inner;
        std::string expected;
    } cases[] = {{0, "xyabc"}, {1, "axybc"}, {3, "abcxy"}};
    for (const Case& c : cases)
    {
        Cache cache;
        cache.addChanges(window, {7, 0}, bytesOf("abc"), 3);
        // Only the first n bytes of the buffer are taken.
        cache.addChanges(window, {7, c.inner}, bytesOf("xyz"), 2);
        // Three old bytes plus two new ones; the "z" of the buffer lies beyond the given count and
        // must not appear.
        EXPECT_EQ(textOf(cache.getChanges(window, 7, 0, 5)), c.expected) << "inner " << c.inner;
        EXPECT_EQ(cache.getTotalBytes(), 5u);
    }
}

TEST(CacheTest, ReadsInsideTheRunHitAndOthersMiss)
{
    Cache cache;
    cache.addChanges(window, {4096, 0}, bytesOf("abc"), 3);
    EXPECT_EQ(textOf(cache.getChanges(window, 4096, 0, 3)), "abc");
    EXPECT_EQ(textOf(cache.getChanges(window, 4096, 1, 2)), "bc");
    EXPECT_EQ(textOf(cache.getChanges(window, 4096, 2, 1)), "c");

    // The message repeats the inner offset but not the length, so the two rows with inner offset 3
    // expect the same text.
    const std::string rangeMiss = "Changes 4096  :  ";
    struct Case
    {
        // With three bytes in the run, an inner offset of 3 misses even for length 0, and 2 + 2
        // runs past the end. In the last two rows the sum wraps, 1 + UINT64_MAX = 0 and UINT64_MAX
        // + 2 = 1, so a bare test of inner + n against 3 would let them through.
        uint64_t inner, n;
    } misses[] = {{3, 1}, {3, 0}, {2, 2}, {0, 4}, {1, UINT64_MAX}, {UINT64_MAX, 2}};
    for (const Case& c : misses)
        EXPECT_EQ(missMessage([&] { cache.getChanges(window, 4096, c.inner, c.n); }),
                  rangeMiss + std::to_string(c.inner) + " not in cache ")
            << c.inner << "+" << c.n;

    // 4095 is no run start, so the lookup fails earlier and with a different message than a bad
    // range does. The next check gets the same message for a window without any runs.
    EXPECT_EQ(missMessage([&] { cache.getChanges(window, 4095, 0, 1); }), "Changes starting at 4095 are not in cache ");
    EXPECT_EQ(missMessage([&] { cache.getChanges(otherWindow, 4096, 0, 1); }),
              "Changes starting at 4096 are not in cache ");
}

TEST(CacheTest, RemovingRunsRestoresTotalsAndIgnoresAbsentRuns)
{
    Cache cache;
    cache.removeChanges(window, 1);       // window never seen
    cache.addChanges(window, {1, 0}, bytesOf("ab"), 2);
    cache.addChanges(otherWindow, {1, 0}, bytesOf("xyz"), 3);
    cache.removeChanges(window, 2);       // absent run of a known window
    EXPECT_EQ(cache.getTotalBytes(), 5u);

    // Takes 2 of the 5 bytes away and must spare the run at the same offset in the other window,
    // which is then the only list node and so the least recently used.
    cache.removeChanges(window, 1);
    EXPECT_FALSE(cache.isCharacterInCache(window, 1));
    EXPECT_TRUE(cache.isCharacterInCache(otherWindow, 1));
    EXPECT_EQ(cache.getTotalBytes(), 3u);
    EXPECT_EQ(cache.getList().getCount(), 1u);
    // The pair holds the file offset first and the window's text second.
    EXPECT_EQ(cache.getCacheLeastRecentlyUsedInfo(), std::make_pair(uint64_t{1}, otherWindow.getString()));

    // A removed run starts afresh, and only at inner offset 0.
    EXPECT_EQ(missMessage([&] { cache.addChanges(window, {1, 1}, bytesOf("q"), 1); }), "Already dumped ");
    cache.addChanges(window, {1, 0}, bytesOf("q"), 1);
    EXPECT_EQ(textOf(cache.getChanges(window, 1, 0, 1)), "q");
}

TEST(CacheTest, RecencyListFollowsWritesAndRemovals)
{
    Cache cache;
    const uint64_t P = 10, Q = 20, R = 30;
    cache.addChanges(window, {P, 0}, bytesOf("p"), 1);
    cache.addChanges(window, {Q, 0}, bytesOf("q"), 1);
    cache.addChanges(window, {R, 0}, bytesOf("r"), 1);
    // Writing into an existing run moves its node to the head instead of adding one. After three
    // insertions the order was R, Q, P; now it is P, R, Q, and Q is the tail.
    cache.addChanges(window, {P, 1}, bytesOf("p"), 1);

    EXPECT_EQ(recencyOrder(cache), (std::vector<uint64_t>{P, R, Q}));
    EXPECT_EQ(cache.getCacheLeastRecentlyUsedInfo().first, Q);

    // R stands in the middle, so P and Q have to be linked to each other in both directions, which
    // recencyOrder checks.
    cache.removeChanges(window, R);
    EXPECT_EQ(recencyOrder(cache), (std::vector<uint64_t>{P, Q}));

    // Rewriting the tail moves it to the head.
    cache.addChanges(window, {Q, 1}, bytesOf("q"), 1);
    EXPECT_EQ(recencyOrder(cache), (std::vector<uint64_t>{Q, P}));
    EXPECT_EQ(textOf(cache.getChanges(window, Q, 0, 2)), "qq");

    // Removes first the tail, then the only node left. Head and tail must both become null, or the
    // list would still hold on to a removed node.
    cache.removeChanges(window, P);
    cache.removeChanges(window, Q);
    EXPECT_TRUE(cache.getList().isListEmpty());
    EXPECT_EQ(cache.getList().getHead(), nullptr);
    EXPECT_EQ(cache.getList().getLeastRecentlyUsed(), nullptr);
    EXPECT_EQ(cache.getTotalBytes(), 0u);
}

TEST(CacheTest, ListRemovesTailAndMiddleNodes)
{
    List list;
    list.removeTail(); // empty: nothing happens
    list.removeHead();
    auto a = list.addNewNode("w", 1);
    auto b = list.addNewNode("w", 2);
    auto c = list.addNewNode("w", 3); // order c, b, a
    // b is still held by the local pointer after it has been unlinked, so its next pointer can be
    // read below; it must be cleared and no longer lead into the list.
    list.removeNode(b);
    EXPECT_EQ(list.getHead(), c);
    EXPECT_EQ(c->getNext(), a);
    EXPECT_EQ(a->getPrevious(), c);
    EXPECT_EQ(b->getNext(), nullptr);
    // a was the tail, so c takes over and is head and tail at once, with nothing after it.
    list.removeTail();
    EXPECT_EQ(list.getLeastRecentlyUsed(), c);
    EXPECT_EQ(c->getNext(), nullptr);
    EXPECT_EQ(list.getCount(), 1u);
    // Removing the last node by way of the tail has to clear the head as well.
    list.removeTail();
    EXPECT_TRUE(list.isListEmpty());
    EXPECT_EQ(list.getHead(), nullptr);
}
