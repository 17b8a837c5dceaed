#pragma once

#include "core/Utf8Util.h"
#include "core/Uuid.h"
#include "document/InMemoryStorage.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "tests/document/StorageTestSupport.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test
{
using utils::datatypes::PositionRanges;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;

// Opens the protected table set-up of the orchestrator to the tests. Runs
// and deletions are put in the tables the way loading stored changes does;
// the runs' bytes go to the primary printing storage first.
class TestOrchestrator : public printer::PrintingOrchestrator
{
public:
    using PrintingOrchestrator::PrintingOrchestrator;
    using PrintingOrchestrator::markChangesTablesModified;
    using PrintingOrchestrator::setDeletionsForLoading;
    using PrintingOrchestrator::setRunLengthForLoading;
};

inline std::shared_ptr<utils::storage::AbstractStorage> memoryStorage(const std::string& content)
{
    std::stringstream source(content);
    return std::make_shared<utils::storage::InMemoryStorage>(
        "document", source,
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch()));
}

// One window's document: a file, runs inserted before its bytes and deleted
// intervals, set up in an orchestrator and also kept as a plain list of
// bytes in document order, against which the orchestrator is checked.
class DocumentModel
{
public:
    struct Byte
    {
        VirtualPosition position;
        char value;
        bool deleted;
    };

    explicit DocumentModel(std::string file)
        : file(std::move(file)), storage(memoryStorage(this->file)),
          primary(std::make_shared<printer::MemoryPrintingStorage>()),
          orchestrator(std::make_shared<TestOrchestrator>(nullptr, primary, nullptr, nullptr, nullptr, storage))
    {
    }

    // Inserts bytes before the byte at (offset, index) of the run at offset.
    DocumentModel& insert(uint64_t offset, uint64_t index, const std::string& bytes)
    {
        std::vector<char> data(bytes.begin(), bytes.end());
        primary->addToNewChanges(window, {offset, index}, data, data.size());
        auto& run = runs[offset];
        run.insert(index, bytes);
        orchestrator->setRunLengthForLoading(window, offset, run.size());
        return *this;
    }

    DocumentModel& remove(VirtualPosition from, VirtualPosition to)
    {
        deletions[from] = to;
        orchestrator->setDeletionsForLoading(window, deletions);
        return *this;
    }

    uint64_t runAt(uint64_t offset) const
    {
        auto it = runs.find(offset);
        return it == runs.end() ? 0 : it->second.size();
    }

    bool isDeleted(VirtualPosition p) const
    {
        for (const auto& [s, e] : deletions)
        {
            if (s <= p && p < e)
            {
                return true;
            }
        }
        return false;
    }

    // Every byte of the merged document, deleted ones included.
    std::vector<Byte> bytes() const
    {
        std::vector<Byte> result;
        for (uint64_t o = 0; o <= file.size(); ++o)
        {
            auto it = runs.find(o);
            uint64_t n = it == runs.end() ? 0 : it->second.size();
            for (uint64_t k = 0; k < n; ++k)
            {
                result.push_back({{o, k}, it->second[k], isDeleted({o, k})});
            }
            if (o < file.size())
            {
                result.push_back({{o, n}, file[o], isDeleted({o, n})});
            }
        }
        return result;
    }

    std::vector<Byte> visible() const
    {
        std::vector<Byte> result;
        for (const auto& b : bytes())
        {
            if (!b.deleted)
            {
                result.push_back(b);
            }
        }
        return result;
    }

    std::string text() const
    {
        std::string result;
        for (const auto& b : visible())
        {
            result += b.value;
        }
        return result;
    }

    // The byte after p with no deletion skipped.
    VirtualPosition rawSuccessor(VirtualPosition p) const
    {
        if (p.second < runAt(p.first))
        {
            return {p.first, p.second + 1};
        }
        return {p.first + 1, 0};
    }

    VirtualPosition end() const { return {file.size(), runAt(file.size())}; }

    std::string file;
    Uuid window{std::string("0123456789abcdef0123456789abcdef")};
    std::map<uint64_t, std::string> runs;
    PositionRanges deletions;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::MemoryPrintingStorage> primary;
    std::shared_ptr<TestOrchestrator> orchestrator;
};
} // namespace ostrel::test
