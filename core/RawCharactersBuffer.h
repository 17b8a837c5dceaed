#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::utils::helpers
{
// Fixed-capacity byte buffer collecting typed characters. It never grows:
// a character that does not fit is refused and the caller flushes first.
class RawCharactersBuffer
{
public:
    explicit RawCharactersBuffer(uint64_t capacity);

    // Appends the bytes of one packed character (one byte in hex mode and
    // for 0, else its well-formed length); false and no change when full.
    bool add(char32_t character);
    // Appends one byte; false and no change when full.
    bool add(char byte);
    void clear();

    const std::vector<char>& getBuffer() const;
    uint64_t getBufferSize() const;
    uint64_t getNoUtf8Characters() const;

private:
    std::vector<char> buffer;
    uint64_t bytesUsed = 0;
    uint64_t charactersAdded = 0;
};
} // namespace ostrel::utils::helpers
