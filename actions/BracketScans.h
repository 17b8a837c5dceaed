#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>
#include <optional>
#include <utility>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::windows
{
class WindowsManager;
}

// Bracket matching over a window's merged document, shared by the bracket
// actions. Only the one kind of bracket in question is looked at; nesting
// is counted with a stack that grows with the nesting depth only. Both
// kinds of the pair are found by one scan, so every step reads on from the
// last bracket found and never further than the next bracket of the kind.
namespace ostrel::action::brackets
{
using utils::datatypes::VirtualPosition;
using Range = std::pair<VirtualPosition, VirtualPosition>;
// Position and character of an opening bracket; no character (and the
// largest position) when there is none.
using OpeningBracket = std::pair<VirtualPosition, std::optional<char32_t>>;

struct Document
{
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

// The nearest opening bracket `open` before the cursor that is not closed
// by a `close` before the cursor. The character under the cursor is not
// looked at.
OpeningBracket findOpeningBracket(const Document& document, VirtualPosition cursor, char32_t open, char32_t close);

// The range strictly inside the innermost pair of the kind of `open` that
// encloses the cursor (a cursor on either bracket of a pair counts as
// enclosed by it); nothing when there is no such pair or `open` is not an
// opening bracket.
std::optional<Range> findRangeBetweenBrackets(const Document& document, VirtualPosition cursor, char32_t open);
} // namespace ostrel::action::brackets
