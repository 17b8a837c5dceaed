#pragma once

#include "actions/ActionHandler.h"
#include "core/DeletionsSnapshot.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
} // namespace ostrel::utils::storage
namespace ostrel::printer
{
class PrintingVisitorInterface;
}

namespace ostrel::action
{
// (source window, path of the source window's file)
using PasteTag = std::pair<utils::datatypes::Uuid, std::string>;
// The tag and the copied range [from, to) in the source window's positions.
using PasteCopiedText = std::pair<PasteTag, std::pair<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>>;
// The tag and the intervals [start, end) of the source that are not pasted.
using PastePositionsToSkip = std::pair<PasteTag, utils::datatypes::PositionRanges>;
// The cut window's tag and its deletions from before the cut.
using PasteCutSnapshot = std::optional<std::pair<PasteTag, utils::datatypes::DeletionsSnapshot>>;

// What the paste works with; the input and the action both hold it.
struct PasteOperands
{
    PasteOperands(const utils::datatypes::Uuid& windowId, PasteCopiedText copiedText,
                  std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                  utils::datatypes::VirtualPosition pastePosition,
                  std::shared_ptr<utils::storage::AbstractStorage> storage,
                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                  PastePositionsToSkip positionsToSkip, std::list<utils::datatypes::VirtualPosition>& breakPoints,
                  std::list<utils::datatypes::VirtualPosition>::iterator& currentBreakPoint,
                  PasteCutSnapshot cutSnapshot, std::set<utils::datatypes::VirtualPosition> breakPointsAdded,
                  std::shared_ptr<windows::WindowsManager> windowsManager,
                  std::unique_ptr<printer::PrintingVisitorInterface>& visitor, bool isLine);

    const utils::datatypes::Uuid& windowId;
    PasteCopiedText copiedText;
    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory;
    utils::datatypes::VirtualPosition pastePosition;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    PastePositionsToSkip positionsToSkip;
    std::list<utils::datatypes::VirtualPosition>& breakPoints;
    std::list<utils::datatypes::VirtualPosition>::iterator& currentBreakPoint;
    PasteCutSnapshot cutSnapshot;
    std::set<utils::datatypes::VirtualPosition> breakPointsAdded;
    std::unique_ptr<printer::PrintingVisitorInterface>& visitor;
    bool isLine;
};

class PasteActionInput : public PasteOperands
{
public:
    using PasteOperands::PasteOperands;
};

class PasteActionOutput
{
public:
    PasteActionOutput() = default;
    PasteActionOutput(utils::datatypes::VirtualPosition cursor, utils::datatypes::DeletionsSnapshot snapshot,
                      std::set<utils::datatypes::VirtualPosition> breakPointsAdded,
                      std::optional<PastePositionsToSkip> positionsToSkip);

    // Position of the last pasted character.
    utils::datatypes::VirtualPosition getResult() const { return cursor; }

    utils::datatypes::VirtualPosition cursor{0, 0};
    // The source window's deletions at the end of the paste.
    utils::datatypes::DeletionsSnapshot snapshot;
    std::set<utils::datatypes::VirtualPosition> breakPointsAdded;
    std::optional<PastePositionsToSkip> positionsToSkip;
};

// Inserts a copied or cut stretch of a source document at a position of a
// main window, reading the source in pieces so that any size can be pasted
// and the paste can be interrupted; one undo removes the whole paste.
class PasteAction : public PasteOperands
{
public:
    explicit PasteAction(PasteActionInput&& input);

    PasteActionOutput execute();

    // The start of the first interval (in key order) with
    // start <= position <= end; the position itself when there is none.
    static utils::datatypes::VirtualPosition getChunkToSkip(const utils::datatypes::PositionRanges& skip,
                                                           utils::datatypes::VirtualPosition position);

    PasteActionOutput result;
};
} // namespace ostrel::action
