/*
 * Checks the lookup tables for non-spacing marks and right-to-left characters, and the Lambda
 * predicates that answer from them. Characters reach the predicates as packed UTF-8, so pack()
 * encodes plain code points first, while the right-to-left tables hold code points directly. The
 * expected right-to-left set is expanded from a compact text of runs and serves both as the
 * reference for table coverage and as the oracle for the predicate at run borders.
 */
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/UnicodeTables.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using ostrel::utils::helpers::Lambda;
namespace unicode = ostrel::utils::helpers::unicode;

namespace
{
// The UTF-8 bytes of a code point packed first byte lowest.
char32_t pack(char32_t cp)
{
    // Unsigned 32-bit elements matter: the fourth byte is shifted left by 24 bits, which would
    // overflow a signed int for values from 0x80 up. Example: U+0300 gives 0xC0 | 0x0C = CC and
    // 0x80 | 0 = 80, packed as 0xCC | 0x80 << 8 = 0x80CC. Surrogates and values above U+10FFFF are
    // encoded without a check.
    std::vector<uint32_t> bytes;
    if (cp < 0x80)
    {
        bytes = {cp};
    }
    else if (cp < 0x800)
    {
        bytes = {0xC0 | (cp >> 6), 0x80 | (cp & 0x3F)};
    }
    else if (cp < 0x10000)
    {
        bytes = {0xE0 | (cp >> 12), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)};
    }
    else
    {
        bytes = {0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)};
    }
    char32_t packed = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        packed |= bytes[i] << (8 * i);
    }
    return packed;
}

// The right-to-left runs the tables must cover, inclusive, in hexadecimal.
const char* const RIGHT_TO_LEFT_RUNS =
    "58D-58E 590 5BE 5C0 5C3 5C6 5C8-608 60B-669 66B-6EF 6FA-710 712-72F 74B-7A5 "
    "7B1-7EA 7F4-7F5 7FA-7FC 7FE-815 81A 824 828 82E-858 85C-902 200F 202B 202E "
    "2067 FB1D FB1F-FB28 FB2A-FD3D FD40-FDCF FDF0-FDFF FE70-FEFE 10800-1091E "
    "10920-10A00 10A04 10A07-10A0B 10A10-10A37 10A3B-10A3E 10A40-10AE4 "
    "10AE7-10B38 10B40-10D23 10D28-10EAA 10EAD-10F45 10F51-10FFF 1E800-1E8CF "
    "1E8D7-1E943 1E94B-1ED2D 1ED2F-1EE03 1EE05-1EFFF";

// Reads the runs token by token, split at white space, which is why each line of the literal above
// but the last must end in a space; without it two runs would melt into one token.
std::set<int> expectedRightToLeft()
{
    std::set<int> points;
    std::istringstream runs(RIGHT_TO_LEFT_RUNS);
    std::string run;
    while (runs >> run)
    {
        const auto dash = run.find('-');
        // For a single point such as "590" find returns npos, substr then yields the whole token,
        // and last equals first. "58D-58E" gives 0x58D and 0x58E, both included.
        const int first = std::stoi(run.substr(0, dash), nullptr, 16);
        const int last = dash == std::string::npos ? first : std::stoi(run.substr(dash + 1), nullptr, 16);
        for (int cp = first; cp <= last; ++cp)
        {
            points.insert(cp);
        }
    }
    return points;
}
} // namespace

TEST(UnicodeTablesTest, NonSpacingMarksAreThoseOfUnicode13)
{
    EXPECT_EQ(unicode::NON_SPACING_MARKS.size(), 1839u);
    EXPECT_EQ(Lambda::nonSpacingUtf8.size(), 1839u); // no duplicates

    // Samples: first marks, a mark that became Mc in 14.0, marks of 13.0,
    // and characters that are not (yet) marks.
    EXPECT_TRUE(Lambda::nonSpacingUtf8.contains(0x80CC)); // U+0300
    EXPECT_TRUE(Lambda::nonSpacingUtf8.contains(0x81CC)); // U+0301
    // Ties the helper to the hand-written literal above, so that the loops below can rely on
    // pack().
    EXPECT_EQ(pack(0x0300), 0x80CCu);
    for (char32_t mark : {0x036Fu, 0x0591u, 0x1734u, 0x1ABFu, 0x1AC0u, 0x2CEFu, 0xFE00u, 0x11C3Fu, 0x1E8D0u,
                          0xE01EFu})
    {
        EXPECT_TRUE(Lambda::isNonSpacingUtf8(pack(mark))) << std::hex << static_cast<uint32_t>(mark);
    }
    // U+0898 and U+1ACE were added in 14.0; U+0903 is Mc; 'a' and U+E01F0 are no marks.
    for (char32_t other : {0x0898u, 0x1ACEu, 0x0903u, 0x61u, 0xE01F0u})
    {
        EXPECT_FALSE(Lambda::isNonSpacingUtf8(pack(other))) << std::hex << static_cast<uint32_t>(other);
    }
    // Every entry is the packed form of a well-formed multi-byte character.
    for (uint32_t packed : unicode::NON_SPACING_MARKS)
    {
        // A value above 0xFF has at least a second byte. The next check looks at the top two bits
        // of the lowest byte, where 10 would mean a continuation byte: 0x80CC has the lead byte
        // CC, and CC & C0 is C0.
        EXPECT_GT(packed, 0xFFu);
        EXPECT_NE(packed & 0xC0, 0x80u);
    }
}

TEST(UnicodeTablesTest, RightToLeftTablesCoverExactlyTheRuns)
{
    std::set<int> covered;
    // Counts with repetition: single points first, then the length of each range. The set drops
    // repeated points, so the two counts agree only if no point is listed twice.
    uint64_t total = Lambda::rightToLeftUtf8CodePoints.size();
    for (int cp : Lambda::rightToLeftUtf8CodePoints)
    {
        covered.insert(cp);
    }
    for (const auto& [first, last] : Lambda::rightToLeftUtf8CodePointsPairs)
    {
        // A reversed range has to stop the test here, since for first 5 and last 3 the length
        // would be -1 and the cast would turn it into a huge unsigned number.
        ASSERT_LE(first, last);
        total += static_cast<uint64_t>(last - first + 1);
        for (int cp = first; cp <= last; ++cp)
        {
            covered.insert(cp);
        }
    }
    EXPECT_EQ(total, 5634u);
    EXPECT_EQ(covered.size(), 5634u) << "a point lies inside a range or two ranges overlap";
    EXPECT_EQ(covered, expectedRightToLeft());
}

TEST(UnicodeTablesTest, RightToLeftPredicateAtRunBorders)
{
    // isHexMode is a global shared with other tests, so its old value is put back at the end.
    // EXPECT does not leave the function on failure, so the restoring line is still reached; an
    // ASSERT in between could skip it.
    bool saved = isHexMode;
    isHexMode = false;
    const std::set<int> expected = expectedRightToLeft();
    // Picks points on both sides of run ends, where an off-by-one in a range search would show:
    // 58D and 58E are inside, 58C and 58F just outside. 590 is a run of one point.
    for (int cp : {0x58C, 0x58D, 0x58E, 0x58F, 0x590, 0x591, 0x5C7, 0x5C8, 0x608, 0x609, 0x66A, 0x6F0, 0x902,
                   0x903, 0x200E, 0x200F, 0x2010, 0x2067, 0x2068, 0xFB1E, 0xFB29, 0xFEFE, 0xFEFF, 0x10A04,
                   0x10A05, 0x1ED2D, 0x1ED2E, 0x1ED2F, 0x1EE04, 0x1EFFF, 0x1F000, 0x10FFFF})
    {
        EXPECT_EQ(Lambda::isRightToLeftUtf8(pack(static_cast<char32_t>(cp)), true), expected.contains(cp))
            << std::hex << cp;
    }
    isHexMode = saved;
}
