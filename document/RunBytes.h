#pragma once

#include <cstdint>

namespace ostrel::cache
{
// The bytes of one run of inserted text, in one piece. A small run lives on
// the heap; a run that grows past LARGE_RUN bytes moves into pages of its
// own, which grow where they are or are moved by the kernel without copying.
// So a run that grows to many megabytes (a paste) never holds its bytes
// twice on the way, as a vector does each time it doubles.
class RunBytes
{
public:
    RunBytes() = default;
    ~RunBytes();
    RunBytes(const RunBytes&) = delete;
    RunBytes& operator=(const RunBytes&) = delete;

    // Inserts n bytes at offset at (at most size()); the bytes from there on
    // move up by n. Throws std::bad_alloc when no memory is left, with the
    // run as it was.
    void insert(uint64_t at, const char* source, uint64_t n);
    const char* data() const { return bytes; }
    uint64_t size() const { return used; }

    static constexpr uint64_t LARGE_RUN = 256 * 1024;

private:
    // Room for at least `needed` bytes.
    void reserve(uint64_t needed);

    char* bytes = nullptr;
    uint64_t used = 0;
    uint64_t capacity = 0;
    // Whether bytes are pages of their own (else a heap block).
    bool mapped = false;
};
} // namespace ostrel::cache
