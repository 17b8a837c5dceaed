/*
 * Makes ids from given text or random bytes, hashing the text once at construction.
 */
#include "core/Uuid.h"

#include <random>
#include <utility>

namespace ostrel::utils::datatypes
{
// Hashes this->text because the parameter is already moved from; text must stay declared before
// hash.
Uuid::Uuid(std::string text) : text(std::move(text)), hash(std::hash<std::string>{}(this->text)) {}

Uuid::Uuid(unsigned randomBytes) : text(generate_hex(randomBytes)), hash(std::hash<std::string>{}(text)) {}

std::string Uuid::generate_hex(unsigned randomBytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(randomBytes * 2);
    for (unsigned i = 0; i < randomBytes; ++i)
    {
        const int value = random_char();
        // High digit first: 10 gives "0a".
        result.push_back(digits[(value >> 4) & 0xF]);
        result.push_back(digits[value & 0xF]);
    }
    return result;
}

int Uuid::random_char()
{
    std::random_device device("default");
    // Seeded anew for each byte, so calls share no generator state.
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> distribution(0, 255);
    return distribution(generator);
}
} // namespace ostrel::utils::datatypes
