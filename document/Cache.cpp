#include "document/Cache.h"

#include "core/Exceptions.h"

#include <algorithm>

namespace ostrel::cache
{
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using utils::exception::OstrelCacheMissException;
using utils::exception::OstrelInvalidArgumentException;

List::Node::Node(std::string windowId, uint64_t fileOffset, const std::vector<char>& source, uint64_t count)
    : windowId(std::move(windowId)), fileOffset(fileOffset)
{
    bytes.insert(0, source.data(), std::min<uint64_t>(count, source.size()));
}

void List::Node::addChanges(const std::vector<char>& source, uint64_t n, uint64_t at)
{
    bytes.insert(at, source.data(), n);
}

List::~List()
{
    // Unlink iteratively: the nodes hold each other through shared
    // pointers in both directions, and a recursive release of a long chain
    // could also exhaust the stack.
    std::shared_ptr<Node> node = head;
    head.reset();
    tail.reset();
    while (node)
    {
        std::shared_ptr<Node> next = std::move(node->next);
        node->previous.reset();
        node = std::move(next);
    }
}

std::shared_ptr<List::Node> List::addNewNode(const std::string& windowId, uint64_t fileOffset)
{
    auto node = std::make_shared<Node>(windowId, fileOffset, std::vector<char>{}, 0);
    if (!head)
    {
        head = node;
        tail = node;
        count = 1;
        return node;
    }
    node->next = head;
    head->previous = node;
    head = node;
    ++count;
    return node;
}

std::shared_ptr<List::Node> List::moveToBegining(const std::shared_ptr<Node>& node)
{
    std::shared_ptr<Node> oldHead = head;
    std::unique_lock<std::mutex> headLock(oldHead->lock);
    if (node == oldHead)
        return oldHead;

    std::shared_ptr<Node> predecessor = node->previous;
    std::shared_ptr<Node> successor = node->next;
    std::unique_lock<std::mutex> predecessorLock;
    if (predecessor != oldHead)
        predecessorLock = std::unique_lock<std::mutex>(predecessor->lock);
    std::unique_lock<std::mutex> nodeLock(node->lock);
    std::unique_lock<std::mutex> successorLock;
    if (successor)
        successorLock = std::unique_lock<std::mutex>(successor->lock);

    if (successor)
        successor->previous = predecessor;
    else
        tail = predecessor;
    predecessor->next = successor;

    node->next = oldHead;
    oldHead->previous = node;
    node->previous.reset();
    head = node;

    nodeLock.unlock();
    if (predecessorLock.owns_lock())
        predecessorLock.unlock();
    if (successorLock.owns_lock())
        successorLock.unlock();
    headLock.unlock();
    return node;
}

void List::removeHead()
{
    std::shared_ptr<Node> oldHead = head;
    if (!oldHead)
        return;
    std::lock_guard<std::mutex> guard(oldHead->lock);
    head = oldHead->next;
    if (head)
        head->previous.reset();
    else
        tail.reset();
    oldHead->next.reset();
    --count;
}

void List::removeNode(const std::shared_ptr<Node>& node)
{
    moveToBegining(node);
    removeHead();
}

void List::removeTail()
{
    std::shared_ptr<Node> oldHead = head;
    if (!oldHead)
        return;
    {
        std::lock_guard<std::mutex> guard(oldHead->lock);
        if (oldHead == tail)
        {
            head.reset();
            tail.reset();
            count = 0;
            return;
        }
    }
    for (;;)
    {
        std::shared_ptr<Node> oldTail = tail;
        std::shared_ptr<Node> predecessor = oldTail->previous;
        std::unique_lock<std::mutex> predecessorLock(predecessor->lock);
        std::unique_lock<std::mutex> tailLock(oldTail->lock, std::try_to_lock);
        if (!tailLock.owns_lock())
            continue; // back off: releases the predecessor and tries again
        tail = predecessor;
        predecessor->next.reset();
        oldTail->previous.reset();
        tailLock.unlock();
        predecessorLock.unlock();
        --count;
        return;
    }
}

Cache::Cache() : list(std::make_unique<List>()) {}

Cache::~Cache() = default;

std::shared_ptr<List::Node> Cache::findRun(const Uuid& window, uint64_t offset) const
{
    auto windowRuns = runs.find(window);
    if (windowRuns == runs.end())
        return nullptr;
    auto run = windowRuns->second.find(offset);
    if (run == windowRuns->second.end())
        return nullptr;
    return run->second;
}

void Cache::addChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes, uint64_t n)
{
    if (n > bytes.size())
        throw OstrelInvalidArgumentException("Cannot insert", n, "bytes from a buffer of", bytes.size());
    std::shared_ptr<List::Node> node = findRun(window, pos.first);
    if (!node)
    {
        if (pos.second != 0)
            throw OstrelCacheMissException("Already dumped");
        node = list->addNewNode(window.getString(), pos.first);
        runs[window][pos.first] = node;
    }
    else if (pos.second > node->getSize())
    {
        throw OstrelInvalidArgumentException("Cannot insert at", pos.first, ":", pos.second, "past the run's end",
                                             node->getSize());
    }
    list->moveToBegining(node);
    node->addChanges(bytes, n, pos.second);
    totalBytes += n;
}

std::vector<char> Cache::getChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset, uint64_t n) const
{
    std::shared_ptr<List::Node> node = findRun(window, offset);
    if (!node)
        throw OstrelCacheMissException("Changes starting at", offset, "are not in cache");
    const RunBytes& bytes = node->getElements();
    if (innerOffset >= bytes.size() || n > bytes.size() - innerOffset)
        throw OstrelCacheMissException("Changes", offset, " : ", innerOffset, "not in cache");
    const char* first = bytes.data() + innerOffset;
    return std::vector<char>(first, first + n);
}

void Cache::removeChanges(const Uuid& window, uint64_t offset)
{
    auto windowRuns = runs.find(window);
    if (windowRuns == runs.end())
        return;
    auto run = windowRuns->second.find(offset);
    if (run == windowRuns->second.end())
        return;
    totalBytes -= run->second->getSize();
    list->removeNode(run->second);
    windowRuns->second.erase(run);
}

bool Cache::isCharacterInCache(const Uuid& window, uint64_t offset) const
{
    return findRun(window, offset) != nullptr;
}

std::pair<uint64_t, std::string> Cache::getCacheLeastRecentlyUsedInfo() const
{
    std::shared_ptr<List::Node> node = list->getLeastRecentlyUsed();
    if (!node)
        return {0, ""};
    return node->getChangesInfo();
}
} // namespace ostrel::cache
