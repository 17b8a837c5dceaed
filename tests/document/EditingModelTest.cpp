// Random sequences of insertions and removals, given as byte offsets of the
// current document, applied through the orchestrator and to a plain string;
// after every step the merged document must equal the string. Run with the
// cache on (runs in memory, file store behind it) and off (runs in change
// store files only).

#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/ChangesStack.h"
#include "document/FilePrintingStorage.h"
#include "document/FileStorageFactory.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace ostrel;
using namespace ostrel::test;
using VP = VirtualPosition;

namespace
{
// Settings of one random run. A seed repeats its sequence with the same standard library; the
// generator's output is fixed by the standard, but the distribution's is not.
struct ModelCase
{
    const char* name;
    bool cacheOn;
    std::string file;
    unsigned seed;
    int steps;
};

class EditingModelTest : public ::testing::TestWithParam<ModelCase>
{
protected:
    EditingModelTest()
        : environment(R"({"storage": ")" + storageRoot.path + R"(/", "relax": "1KB"})"),
          factory(std::make_shared<utils::storage::FileStorageFactory>())
    {
    }

    // Must stay declared before environment: members are initialised in this order, and the
    // environment's configuration text is built from this folder's path.
    StorageTempDir storageRoot;
    StorageEnvironment environment;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
};

// Every undeleted position of the document in order, then the end.
std::vector<VP> documentPositions(printer::PrintingOrchestrator& o, const Uuid& window,
                                  const std::shared_ptr<utils::storage::AbstractStorage>& storage)
{
    std::vector<VP> positions;
    auto end = o.getFirstInvalidPosition(window, storage);
    for (VP p = o.getFirstValidPosition(window); p < end;
         p = utils::helpers::Lambda::moveVirtualPositionForward(p, 1, &o, window, false))
    {
        positions.push_back(p);
    }
    uint64_t size = storage->getSize();
    // The end is the file size paired with the number of bytes inserted there, for example (10, 2)
    // after two bytes were appended to a ten-byte file. It gives appends a position and removals
    // an end, and it is the sole entry when the document is empty.
    positions.push_back({size, o.getNumberOfChangesBytesAtPos(size, window)});
    return positions;
}
} // namespace

// Each step chooses an index in the plain string and looks up the position with the same index in
// the merged document, then makes the same edit on both. The list is built anew at every step
// because an edit can shift positions.
TEST_P(EditingModelTest, MergedDocumentFollowsThePlainModel)
{
    const auto& param = GetParam();
    auto storage = memoryStorage(param.file);
    std::shared_ptr<printer::PrintingStorageInterface> primary;
    std::shared_ptr<printer::PrintingStorageInterface> secondary;
    if (param.cacheOn)
    {
        primary = std::make_shared<printer::MemoryPrintingStorage>();
        secondary = std::make_shared<printer::FilePrintingStorage>(factory);
    }
    else
    {
        primary = std::make_shared<printer::FilePrintingStorage>(factory);
    }
    printer::PrintingOrchestrator o(factory, primary, secondary, std::make_shared<printer::ChangesStack>(), nullptr,
                                    storage);
    Uuid window{std::string("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf")};
    isHexMode = true; // every byte is a character: offsets may fall anywhere

    std::string model = param.file;
    std::mt19937 random(param.seed);
    // Both bounds are inclusive, so an index into a text needs its size minus one, while an
    // insertion point may equal the size.
    auto pick = [&](uint64_t bound) { return std::uniform_int_distribution<uint64_t>(0, bound)(random); };
    const std::string alphabet = "abcXYZ\n\t#";
    for (int step = 0; step < param.steps; ++step)
    {
        auto positions = documentPositions(o, window, storage);
        ASSERT_EQ(positions.size(), model.size() + 1);
        // Inserts about two times in three. An empty model must take this branch, since the
        // removal below subtracts one from its size and would wrap.
        if (model.empty() || pick(2) != 0)
        {
            uint64_t at = pick(model.size());
            std::string text;
            for (uint64_t i = 0, n = 1 + pick(4); i < n; ++i)
            {
                text += alphabet[pick(alphabet.size() - 1)];
            }
            o.addChanges(window, storage, positions[at], {text.begin(), text.end()}, text.size(), false,
                         std::nullopt, std::nullopt);
            model.insert(at, text);
        }
        else
        {
            uint64_t at = pick(model.size() - 1);
            // Keeps at + count within the list of positions. With ten bytes and at = 8, the count
            // is 1 or 2, and 2 reaches entry 10, the end. At the last byte it can only be 1.
            uint64_t count = 1 + pick(std::min<uint64_t>(6, model.size() - at - 1));
            o.removeCharacters(window, storage, positions[at], positions[at + count], true, std::nullopt,
                               std::nullopt);
            model.erase(at, count);
        }
        // Asks for ten bytes more than the model holds, so surplus text at the end of the document
        // shows up in the comparison and isn't cut off.
        auto merged = o.getContinousCharactersAsString(o.getFirstValidPosition(window), model.size() + 10, storage,
                                                       window, false, {});
        ASSERT_EQ(merged.first, model) << "step " << step;

        // The deletion indexes equal a rebuild from the intervals.
        auto deletions = o.getDeletionsPositions(window);
        // The orchestrator keeps the intervals by start and also by end, along with a running byte
        // total. An edit that updated one and not the others could still give the right text, so
        // they are compared here at every step.
        PositionRanges reverse;
        uint64_t deleted = 0;
        for (const auto& [s, e] : deletions)
        {
            reverse[e] = s;
            deleted += o.getDiffBytes(s, e, window);
        }
        ASSERT_EQ(o.getReverseDeletionsPositions(window), reverse) << "step " << step;
        ASSERT_EQ(o.getTotalBytesOfDeletions(window), deleted) << "step " << step;
        // Inserted bytes plus the file's own, less the deleted ones, give the document's length: 4
        // + 10 - 2 is 12.
        ASSERT_EQ(o.getTotalBytesOfNewChanges(window) + param.file.size() - deleted, model.size());
    }
    isHexMode = false;
}

// The name of each case becomes part of its test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EditingModelTest,
    ::testing::Values(ModelCase{"emptyFileCacheOn", true, "", 1, 120},
                      ModelCase{"emptyFileCacheOff", false, "", 2, 60},
                      ModelCase{"shortFileCacheOn", true, "0123456789", 3, 150},
                      ModelCase{"shortFileCacheOff", false, "0123456789", 4, 80},
                      ModelCase{"linesCacheOn", true, "first line\nsecond line\nthird\n", 5, 200},
                      ModelCase{"linesCacheOff", false, "first line\nsecond line\nthird\n", 6, 100},
                      ModelCase{"oneByteCacheOn", true, "x", 7, 150}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// The last valid position is remembered across edits that lie before it;
// it must always equal the one found again from scratch, in text mode too,
// where a stray continuation byte at the end makes it depend on the bytes
// before it.
TEST_F(EditingModelTest, RememberedLastPositionEqualsAFreshOne)
{
    // The files end in stray, cut-off or whole characters, and the inserts can join with them.
    // Putting \xE2 at offset 2 of the first file turns its two stray bytes into one three-byte
    // character.
    const std::vector<std::string> files{"ab\x82\x80", "a\xC3\xA9", "xyz", "\xE2\x82", "q\xE2\x82\xAC"};
    const std::vector<std::string> inserts{"\xE2", "Z", "\xC3\xA9", "\x82"};
    for (bool hex : {false, true})
    {
        isHexMode = hex;
        for (const auto& file : files)
        {
            for (uint64_t at = 0; at <= file.size(); ++at)
            {
                // One value more than there are inserts: the last kind removes the byte at the
                // offset. At the end of the file there is none to remove, so that round compares
                // without an edit.
                for (int kind = 0; kind <= static_cast<int>(inserts.size()); ++kind)
                {
                    // Storage and orchestrator are new for each combination, so neither earlier
                    // edits nor an earlier remembered position carries over.
                    auto storage = memoryStorage(file);
                    printer::PrintingOrchestrator o(factory, std::make_shared<printer::MemoryPrintingStorage>(),
                                                    nullptr, std::make_shared<printer::ChangesStack>(), nullptr,
                                                    storage);
                    Uuid window{std::string("b0a1a2a3a4a5a6a7a8a9aaabacadaeaf")};
                    o.getLastValidPosition(window, storage); // remembered before the edit
                    if (kind < static_cast<int>(inserts.size()))
                    {
                        const auto& text = inserts[kind];
                        o.addChanges(window, storage, {at, 0}, {text.begin(), text.end()}, text.size(), false,
                                     std::nullopt, std::nullopt);
                    }
                    else if (at < file.size())
                    {
                        o.removeCharacters(window, storage, {at, 0}, {at + 1, 0}, true, std::nullopt,
                                           std::nullopt);
                    }
                    // Has to be read before the empty insertion. Afterwards both sides of the
                    // comparison would be worked out afresh and agree whatever had been
                    // remembered.
                    const VP kept = o.getLastValidPosition(window, storage);
                    // An empty insertion drops what was remembered.
                    o.addChanges(window, storage, {0, 0}, {}, 0, false, std::nullopt, std::nullopt);
                    EXPECT_EQ(kept, o.getLastValidPosition(window, storage))
                        << "hex " << hex << " file " << testing::PrintToString(file) << " at " << at << " kind "
                        << kind;
                }
            }
        }
    }
    // The mode is a global that outlives the test, so it is set back for those that follow.
    isHexMode = false;
}
