#pragma once

#include <cstddef>
#include <string>

namespace ostrel::utils::datatypes
{
// Id of a main window and of its change-store directory.
class Uuid
{
public:
    explicit Uuid(std::string text);
    explicit Uuid(unsigned randomBytes);

    const std::string& getString() const { return text; }

    bool operator==(const Uuid& other) const { return hash == other.hash && text == other.text; }
    bool operator<(const Uuid& other) const { return text < other.text; }

    // randomBytes random bytes as lowercase hex, two digits each.
    static std::string generate_hex(unsigned randomBytes);
    static int random_char();

    // The length of an id made for a new window: 16 random bytes.
    static constexpr unsigned WINDOW_ID_BYTES = 16;

    // Hash of the text, kept with it: ids key many per-window tables that
    // are looked up several times per edit.
    std::size_t getHash() const { return hash; }

private:
    std::string text;
    std::size_t hash;
};

struct UuidHasher
{
    std::size_t operator()(const Uuid& id) const { return id.getHash(); }
};
} // namespace ostrel::utils::datatypes
