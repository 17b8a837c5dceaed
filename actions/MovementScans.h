#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <functional>
#include <memory>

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

namespace ostrel::action::movement
{
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using Predicate = std::function<bool(char32_t)>;

// The document of one window as the movement and word actions see it: the
// scans answer with a position whether or not a character matched, so that
// every rule can compare and step positions without special cases.
class DocumentView
{
public:
    DocumentView(const Uuid& windowId, std::shared_ptr<utils::storage::AbstractStorage> storage,
                 std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                 std::shared_ptr<windows::WindowsManager> windowsManager);

    VirtualPosition first() const;
    VirtualPosition last() const;
    VirtualPosition next(VirtualPosition position) const;
    VirtualPosition previous(VirtualPosition position) const;
    // False when there is no character at the position (at or past the end).
    bool isAt(VirtualPosition position, const Predicate& predicate) const;
    // The first matching character at or after start (after it with
    // skipFirst); without one, the position just past the last character, or
    // start itself when nothing lies at or after it.
    VirtualPosition firstFrom(VirtualPosition start, const Predicate& predicate, bool skipFirst,
                              bool restartTimer) const;
    // The nearest matching character before start; without one, the first
    // character of the document, or start itself when nothing lies before it.
    VirtualPosition nearestBefore(VirtualPosition start, const Predicate& predicate, bool restartTimer) const;
    // The end of a forward scan that found nothing from start.
    VirtualPosition pastEnd(VirtualPosition start) const;

    // The settings' display mode: every byte one character.
    static bool hexMode();

    const Uuid& window;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};
} // namespace ostrel::action::movement
