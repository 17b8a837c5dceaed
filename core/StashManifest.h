#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::utils
{
// The list of the records that make up one stash, with the size and the
// CRC-32 of each, written after all of them. A stash is loaded only when
// every record it lists is there with exactly that size and checksum, so
// a stash written in part, or a record removed, cut, extended or changed
// since, is refused whole instead of loading as another document.
//
// The list is a small text file:
//   "0xB0D5\n" "stash 2\n"
//   "over " <size> " " <write time> " " <digest, 8 hex digits> " "
//           <length of the path> " " <path> "\n"
//   one line per record: <name> " " <size> " " <crc, 8 hex digits> "\n"
//   "end " <crc of every byte before this line, 8 hex digits> "\n"
// The "over" line tells the file the stash was made over (see Origin); a
// list of "stash 1" (written before it was kept) has none.
// A record name is a run ("<decimal offset>.oxl"), "_c.oxl" or "_d.oxl",
// with the prefix of its generation (see recordName): never a path, so that
// a damaged list cannot point outside its folder.
class StashManifest
{
public:
    struct Entry
    {
        std::string name;
        uint64_t size = 0;
        uint32_t crc = 0;

        bool operator==(const Entry&) const = default;
    };

    // The file a stash was made over, as the window held it then: its
    // absolute name, its size, its write time (nanoseconds since the epoch
    // of the system clock) and a digest of the bytes the edits stand next
    // to. A stash loads only over a file that gives the same.
    struct Origin
    {
        std::string path;
        uint64_t size = 0;
        int64_t modified = 0;
        uint32_t digest = 0;

        bool operator==(const Origin&) const = default;
    };

    struct List
    {
        std::vector<Entry> entries;
        std::optional<Origin> origin; // none in a list of "stash 1"

        bool operator==(const List&) const = default;
    };

    static uint32_t crc32(const char* data, uint64_t n, uint32_t crc = 0);

    // A record file of the change store read through one descriptor, so
    // that what is checked is what is applied: its bytes, their size and
    // checksum, and its modification time (on the system clock, since the
    // epoch). A file of more than limit bytes is not read: its size alone
    // tells it apart. It must be a regular file of the user, opened without
    // following a symbolic link. Throws when it cannot be read.
    struct Record
    {
        Entry entry;
        std::string bytes;
        std::chrono::nanoseconds modified{0};
    };
    static Record readRecord(const std::string& directory, const std::string& name,
                             uint64_t limit = UINT64_MAX);

    // A list without an origin is one of "stash 1".
    static std::string format(const std::vector<Entry>& entries, const std::optional<Origin>& origin = std::nullopt);
    // Throws OstrelRuntimeException for anything but a whole, intact list.
    static List parse(const std::string& text);
    // Reads the list file of a window directory; false when there is none.
    static bool read(const std::string& directory, List& list);

    // The file name of a record of a stash's generation: generation 0 is a
    // stash written before generations, whose records bear the record's name
    // alone ("<offset>.oxl", "_c.oxl", "_d.oxl"); generation g > 0 puts
    // "s<g>-" before it. A stash writes its records under a generation of
    // their own and switches to them by replacing the list, so that the
    // records of the stash before stay whole until then.
    static std::string recordName(uint64_t generation, const std::string& record);
    struct RecordName
    {
        uint64_t generation = 0;
        std::string record; // the name within the generation
    };
    // Nothing for a name that a stash does not write.
    static std::optional<RecordName> parseRecordName(const std::string& name);
    // Whether name is one a stash writes.
    static bool isRecordName(const std::string& name);
};
} // namespace ostrel::utils
