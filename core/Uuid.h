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

    bool operator==(const Uuid& other) const { return text == other.text; }
    bool operator<(const Uuid& other) const { return text < other.text; }

    // randomBytes random bytes as lowercase hex, two digits each.
    static std::string generate_hex(unsigned randomBytes);
    static int random_char();

    // The length of an id made for a new window: 16 random bytes.
    static constexpr unsigned WINDOW_ID_BYTES = 16;

private:
    std::string text;
};

struct UuidHasher
{
    std::size_t operator()(const Uuid& id) const { return std::hash<std::string>{}(id.getString()); }
};
} // namespace ostrel::utils::datatypes
