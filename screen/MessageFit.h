#pragma once

#include <cstdint>
#include <string>

namespace ostrel::utils
{
// Fits a message into the columns of the bar that shows it. A message too
// long for them is shortened in its paths (the words with a '/'), never at
// its end, where the reason of a failure stands: the longest paths first
// lose the middle of their folders ("/home/u.../.notes.txt.oxl"), then, if
// that is not enough, the start of their names. A message without paths to
// shorten is left as it is.
class MessageFit
{
public:
    static std::u32string fit(const std::u32string& message, uint64_t columns);
};
} // namespace ostrel::utils
