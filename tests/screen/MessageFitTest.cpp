/*
 * Checks how an error message is cut to a given number of columns by shortening the paths inside
 * it.
 */
#include "screen/MessageFit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ostrel::utils::MessageFit;

// A message too long for the bar loses the middle of its paths, longest
// first, never its end: the reason of the failure stays readable.
TEST(MessageFitTest, PathsAreShortenedAndTheReasonStays)
{
    const std::u32string folder = U"/tmp/tmp.Zq8w1xYt3A/some/deeper/folder";
    struct Case
    {
        const char* name;
        std::u32string message;
        uint64_t columns;
        std::u32string fitted;
    };
    // Shortened results fill the width exactly. For the long name, 40 columns less 17 for the
    // opening and 9 for the reason leave 14: three dots and the last 11 letters. A message with no
    // path is returned whole, even at 109 characters for 40 columns.
    const Case cases[] = {
        {"fits", U"Could not create /a/b.txt : No space left on device", 78,
         U"Could not create /a/b.txt : No space left on device"},
        {"one path", U"Could not create " + folder + U"/.notes.txt.oxl : File name too long", 60,
         U"Could not create /tmp.../.notes.txt.oxl : File name too long"},
        {"two paths", U"Could not change file name from " + folder + U"/.s.txt.oxl to " + folder +
                          U"/s.txt : Operation not permitted",
         78, U"Could not change file name from ...t.oxl to ...s.txt : Operation not permitted"},
        {"a name longer than the room", U"Could not create /d/" + std::u32string(200, U'm') + U" : reason", 40,
         U"Could not create ...mmmmmmmmmmm : reason"},
        {"no path", std::u32string(100, U'x') + U" : reason", 40, std::u32string(100, U'x') + U" : reason"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageFit::fit(c.message, c.columns), c.fitted);
    }
}
} // namespace
