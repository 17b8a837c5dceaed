#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "document/RunBytes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::cache
{
// Doubly linked recency list of cached runs: the most recently written run
// at the head, the least recently written one at the tail. Only relinking
// takes node locks, always from the head toward the tail; removeTail, the
// one walk the other way, only tries the tail's lock and backs off.
class List
{
public:
    class Node
    {
    public:
        Node(std::string windowId, uint64_t fileOffset, const std::vector<char>& bytes, uint64_t count);

        // Inserts the first n bytes of bytes at inner offset at (at most the
        // run's length); the bytes from there on move up by n.
        void addChanges(const std::vector<char>& bytes, uint64_t n, uint64_t at);
        std::pair<uint64_t, std::string> getChangesInfo() const { return {fileOffset, windowId}; }
        const RunBytes& getElements() const { return bytes; }
        uint64_t getSize() const { return bytes.size(); }
        // For inspection by the thread that edits.
        std::shared_ptr<Node> getNext() const { return next; }
        std::shared_ptr<Node> getPrevious() const { return previous; }

    private:
        friend class List;

        std::string windowId;
        uint64_t fileOffset;
        std::shared_ptr<Node> previous;
        std::shared_ptr<Node> next;
        RunBytes bytes;
        std::mutex lock;
    };

    List() = default;
    // Breaks the links between the nodes, which would otherwise keep each
    // other alive through their shared pointers.
    ~List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    std::shared_ptr<Node> addNewNode(const std::string& windowId, uint64_t fileOffset);
    std::shared_ptr<Node> moveToBegining(const std::shared_ptr<Node>& node);
    void removeHead();
    void removeTail();
    void removeNode(const std::shared_ptr<Node>& node);
    bool isListEmpty() const { return count == 0; }
    std::shared_ptr<Node> getLeastRecentlyUsed() const { return tail; }

    // For inspection: the head, and the number of nodes.
    std::shared_ptr<Node> getHead() const { return head; }
    uint64_t getCount() const { return count; }

private:
    std::shared_ptr<Node> head;
    std::shared_ptr<Node> tail;
    uint64_t count = 0;
};

// In-memory store of the runs of inserted bytes, by window and file offset.
// Nothing evicts: a run stays until it is removed. Reads take no lock and
// change nothing, so several threads may read at once while nobody writes.
class Cache
{
public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Throws OstrelCacheMissException "Already dumped" for an absent run
    // and a non-zero inner offset; nothing changes then.
    void addChanges(const utils::datatypes::Uuid& window, utils::datatypes::VirtualPosition pos,
                    const std::vector<char>& bytes, uint64_t n);
    // A copy of n bytes of the run at offset from innerOffset; throws
    // OstrelCacheMissException for an absent run or a range not inside it.
    std::vector<char> getChanges(const utils::datatypes::Uuid& window, uint64_t offset, uint64_t innerOffset,
                                 uint64_t n) const;
    void removeChanges(const utils::datatypes::Uuid& window, uint64_t offset);
    bool isCharacterInCache(const utils::datatypes::Uuid& window, uint64_t offset) const;
    // (file offset, window id) of the least recently written run; (0, "")
    // when the cache is empty.
    std::pair<uint64_t, std::string> getCacheLeastRecentlyUsedInfo() const;

    // For inspection.
    uint64_t getTotalBytes() const { return totalBytes; }
    const List& getList() const { return *list; }

private:
    using Runs = std::unordered_map<uint64_t, std::shared_ptr<List::Node>>;

    std::shared_ptr<List::Node> findRun(const utils::datatypes::Uuid& window, uint64_t offset) const;

    uint64_t totalBytes = 0;
    std::unique_ptr<List> list;
    std::unordered_map<utils::datatypes::Uuid, Runs, utils::datatypes::UuidHasher> runs;
};
} // namespace ostrel::cache
