/*
 * Grows one block of bytes and opens gaps in it for inserted ones. An insert first secures room,
 * then shifts the tail and copies, so a failed allocation leaves the block as it was. The mapped
 * flag tells reserve and the destructor which allocator owns the block.
 */
#include "document/RunBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace ostrel::cache
{
namespace
{
uint64_t pageRounded(uint64_t count)
{
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return (count + page - 1) / page * page;
}
} // namespace

RunBytes::~RunBytes()
{
    if (mapped)
    {
        ::munmap(bytes, capacity);
    }
    else
    {
        std::free(bytes);
    }
}

void RunBytes::reserve(uint64_t needed)
{
    if (needed <= capacity)
    {
        return;
    }
    // Doubling keeps the number of moves small; in pages of their own the
    // room not used yet costs no memory.
    const uint64_t wanted = std::max(needed, capacity * 2);
    // A mapped run already has a capacity above LARGE_RUN, so doubling keeps it out of this branch
    // and realloc is given only a heap block or null.
    if (wanted <= LARGE_RUN)
    {
        void* grown = std::realloc(bytes, wanted);
        if (grown == nullptr)
        {
            throw std::bad_alloc();
        }
        bytes = static_cast<char*>(grown);
        capacity = wanted;
        return;
    }
    // With pages of 4096 bytes, a wanted 400000 becomes 98 pages, 401408 bytes.
    const uint64_t length = pageRounded(wanted);
    if (mapped)
    {
        void* grown = ::mremap(bytes, capacity, length, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
        {
            throw std::bad_alloc();
        }
        bytes = static_cast<char*>(grown);
        capacity = length;
        return;
    }
    void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
    {
        throw std::bad_alloc();
    }
    if (used > 0)
    {
        std::memcpy(pages, bytes, used);
    }
    std::free(bytes);
    bytes = static_cast<char*>(pages);
    capacity = length;
    mapped = true;
}

void RunBytes::insert(uint64_t at, const char* source, uint64_t n)
{
    if (n == 0)
    {
        return;
    }
    // This may move the block, so source must not point into it.
    reserve(used + n);
    if (at < used)
    {
        std::memmove(bytes + at + n, bytes + at, used - at);
    }
    std::memcpy(bytes + at, source, n);
    used += n;
}
} // namespace ostrel::cache
