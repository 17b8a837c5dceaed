#pragma once

#include <optional>
#include <string>

namespace ostrel::reader
{
// An input line (the ':' command line or the search line) as the bottom bar
// and its redraws see it: the line registered with the bottom bar is asked
// for the text to draw, recalled from its history where it has one. Lines
// without a history answer with nothing.
class Reader
{
public:
    // The history entry under the history cursor, else the line being typed.
    virtual std::optional<std::u32string> getCurrFromHistory() const { return std::nullopt; }
    // One step towards the newest history entry, then the entry there.
    virtual std::optional<std::u32string> getNextFromHistory() { return std::nullopt; }
    // One step towards the oldest history entry, then the entry there.
    virtual std::optional<std::u32string> getPreviousFromHistory() { return std::nullopt; }
    virtual ~Reader() = default;
};
} // namespace ostrel::reader
