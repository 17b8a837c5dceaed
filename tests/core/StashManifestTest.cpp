/*
 * Checks the list a stash keeps of its records: the checksum, the record names, the text form and
 * the reading from a folder. The pure text functions are tested first, by formatting entries,
 * parsing them back and then damaging the text in one place at a time. Refusals come as
 * OstrelRuntimeException, while a folder without a list is an ordinary false. The last test works
 * on real files in a temporary folder of its own, so the tests share no state.
 */
#include "core/Exceptions.h"
#include "core/StashManifest.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace
{
using ostrel::utils::StashManifest;
using ostrel::utils::exception::OstrelRuntimeException;
using Entry = StashManifest::Entry;
namespace fs = std::filesystem;

TEST(StashManifestTest, ChecksumIsTheStandardCrc32)
{
    // These nine digits are the customary check input for CRC-32, with 0xCBF43926 as the known
    // result. The third argument carries on from an earlier checksum: "1234" first, then "56789".
    const std::string text = "123456789";
    EXPECT_EQ(StashManifest::crc32(text.data(), text.size()), 0xCBF43926u);
    // In pieces, the same.
    EXPECT_EQ(StashManifest::crc32(text.data() + 4, 5, StashManifest::crc32(text.data(), 4)), 0xCBF43926u);
}

TEST(StashManifestTest, RecordNamesAreTheNamesAStashWritesAndNeverPaths)
{
    // 18446744073709551615 is 2^64 - 1, the largest number a 64-bit name can hold; the refused
    // list below has the next one up, which must not wrap round to 0.
    for (const char* name : {"0.oxl", "4096.oxl", "18446744073709551615.oxl", "_c.oxl", "_d.oxl", "s1-0.oxl",
                             "s12-4096.oxl", "s3-_c.oxl", "s3-_d.oxl"})
        EXPECT_TRUE(StashManifest::isRecordName(name)) << name;
    // One spelling per number: leading zeros, signs and blanks are refused, and so is generation 0
    // written out as "s0-". The list's own file, _m.oxl, is no record, with or without a prefix.
    for (const char* name : {"", ".oxl", "01.oxl", "+1.oxl", "-1.oxl", "1.oxl.tmp", "run-1.oxl", "_m.oxl",
                             "../1.oxl", "/etc/1.oxl", "a/1.oxl", "1 .oxl", "18446744073709551616.oxl", "s0-1.oxl",
                             "s01-1.oxl", "s-1.oxl", "s1-", "s1-_m.oxl", "s1-s1-1.oxl", "s1-../1.oxl", "s1.oxl"})
        EXPECT_FALSE(StashManifest::isRecordName(name)) << name;

    // A generation's prefix and the record's own name.
    EXPECT_EQ(StashManifest::recordName(0, "7.oxl"), "7.oxl");
    // Generation 0 adds no prefix, so a bare name parses back as generation 0 below.
    EXPECT_EQ(StashManifest::recordName(3, "_d.oxl"), "s3-_d.oxl");
    const auto parsed = StashManifest::parseRecordName("s12-7.oxl");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->generation, 12u);
    EXPECT_EQ(parsed->record, "7.oxl");
    EXPECT_EQ(StashManifest::parseRecordName("7.oxl")->generation, 0u);
}

TEST(StashManifestTest, AListReadsBackOnlyWholeAndIntact)
{
    // The small checksums 0x1 and 0 show that the text pads to eight digits, and the unsorted
    // names that the order is kept.
    const std::vector<Entry> entries{{"12.oxl", 33, 0xdeadbeef}, {"_d.oxl", 23, 0x1}, {"_c.oxl", 39, 0}};
    const std::string text = StashManifest::format(entries);
    EXPECT_EQ(StashManifest::parse(text).entries, entries);
    EXPECT_TRUE(StashManifest::parse(StashManifest::format({})).entries.empty());

    // Leaves the old end line in place, so its checksum no longer fits the body. The text searched
    // for must occur exactly as format writes it, or replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // A body with a good end line, whatever the body holds.
    auto sealed = [](const std::string& body) {
        // "end ", eight hex digits, a line break and the terminating zero take 14 bytes.
        char end[16];
        std::snprintf(end, sizeof end, "end %08x\n", StashManifest::crc32(body.data(), body.size()));
        return body + end;
    };
    // Shows that sealed builds the same end line as format, so the sealed cases below can fail
    // only for their body.
    EXPECT_EQ(sealed(text.substr(0, text.find("end "))), text);
    // Each damage alone; the last line's checksum is that of the text before.
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"cut short", text.substr(0, text.size() - 5)},
        {"no end line", text.substr(0, text.find("end "))},
        {"a size changed", replaced("12.oxl 33", "12.oxl 34")},
        {"a line removed", replaced("_d.oxl 23 00000001\n", "")},
        {"junk after the end", text + "x"},
        {"another header", replaced("stash 1", "stash 2")},
        {"a path as a name", StashManifest::format({{"../12.oxl", 1, 1}})},
        {"a name twice", StashManifest::format({{"1.oxl", 1, 1}, {"1.oxl", 1, 1}})},
        {"a size that is no number", sealed("0xB0D5\nstash 1\n1.oxl x 00000001\n")},
        {"a line without a checksum", sealed("0xB0D5\nstash 1\n1.oxl 1\n")},
    };
    // format writes bad or repeated names without complaint; it is parse that has to refuse them,
    // even under a matching checksum.
    for (const auto& [name, bad] : damaged)
        EXPECT_THROW(StashManifest::parse(bad), OstrelRuntimeException) << name;
}

TEST(StashManifestTest, TheFileAStashWasMadeOverReadsBackWithItsList)
{
    // A name may hold blanks and line breaks.
    const StashManifest::Origin origin{"/home/u/my notes\n2.txt", 101, -5, 0x0badf00d};
    // The number before the path counts its bytes, which is how a line break inside the name can
    // be told from the end of the line.
    const std::vector<Entry> entries{{"s2-5.oxl", 33, 1}, {"_d.oxl", 23, 2}};
    const std::string text = StashManifest::format(entries, origin);
    EXPECT_EQ(StashManifest::parse(text), (StashManifest::List{entries, origin}));
    EXPECT_EQ(StashManifest::parse(StashManifest::format({}, origin)), (StashManifest::List{{}, origin}));
    // A list without it is one of the stashes written before.
    EXPECT_FALSE(StashManifest::parse(StashManifest::format(entries)).origin);

    auto sealed = [](const std::string& body) {
        char end[16];
        std::snprintf(end, sizeof end, "end %08x\n", StashManifest::crc32(body.data(), body.size()));
        return body + end;
    };
    // "/ab" has 3 bytes, so a count of 4 takes in the line break and leaves none after the name; a
    // count of 9 for "/a" runs into the entry below. The empty case is a "stash 2" header with no
    // "over" line at all.
    for (const std::string line : {"", "over 1 2 0000000a 4 /ab\n", "over 1 2 0000000a 9 /a\n", "over 1 2 3\n",
                                    "over x 2 0000000a 2 /a\n", "over 1 2 0000000a 2 /a"})
    {
        EXPECT_THROW(StashManifest::parse(sealed("0xB0D5\nstash 2\n" + line + "1.oxl 1 00000001\n")),
                     OstrelRuntimeException)
            << line;
    }
}

TEST(StashManifestTest, ReadingOpensOnlyRegularFilesOfTheUser)
{
    ostrel::test::StorageTempDir dir;
    ostrel::test::writeFile(dir.file("1.oxl"), "123456789");
    const auto record = StashManifest::readRecord(dir.path, "1.oxl");
    EXPECT_EQ(record.entry, (Entry{"1.oxl", 9, 0xCBF43926u}));
    EXPECT_EQ(record.bytes, "123456789");
    // A file longer than the limit is not read; its size tells it apart.
    const auto longer = StashManifest::readRecord(dir.path, "1.oxl", 4);
    // Beyond the limit (9 bytes against 4) there is no exception, so a caller has to compare the
    // size before using the empty bytes.
    EXPECT_EQ(longer.entry.size, 9u);
    EXPECT_TRUE(longer.bytes.empty());

    // The link points to a good record, so only its being a link can cause the refusal.
    fs::create_symlink(dir.file("1.oxl"), dir.file("2.oxl"));
    ASSERT_EQ(::mkfifo(dir.file("3.oxl").c_str(), 0600), 0); // never blocks the open
    fs::create_directory(dir.file("4.oxl"));
    // 5.oxl was never made: a missing record throws too, unlike a missing list.
    for (const char* name : {"2.oxl", "3.oxl", "4.oxl", "5.oxl"})
        EXPECT_THROW(StashManifest::readRecord(dir.path, name), OstrelRuntimeException) << name;

    StashManifest::List listed;
    EXPECT_FALSE(StashManifest::read(dir.path, listed));
    ostrel::test::writeFile(dir.file("_m.oxl"), StashManifest::format({{"1.oxl", 9, 0xCBF43926u}}));
    ASSERT_TRUE(StashManifest::read(dir.path, listed));
    EXPECT_EQ(listed.entries, (std::vector<Entry>{{"1.oxl", 9, 0xCBF43926u}}));
}
} // namespace
