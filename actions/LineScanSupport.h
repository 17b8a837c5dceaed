#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <functional>
#include <memory>

namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::windows
{
class WindowsManager;
}

// Small questions about the merged document that the line and removal
// actions ask again and again: whether there is a document at all, what lies
// under a position, and where the scans for a character class leave us. The
// scans read the document in pieces and may throw OstrelInterruptedException.
namespace ostrel::action::linescan
{
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;

// Everything the questions need about one window.
struct Document
{
    const Uuid& window;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

// Every byte of the document (file and insertions) is deleted.
bool isEverythingRemoved(const Document& document);
// A file of no bytes that was never edited.
bool isEmptyUneditedFile(const Document& document);
// The predicate holds for the character at the position; false where there
// is no character.
bool isCharAt(const Document& document, VirtualPosition position, const std::function<bool(char32_t)>& predicate);
// The position of the character after the one at the position.
VirtualPosition next(const Document& document, VirtualPosition position);
// The position right after the nearest character before `from` that the
// predicate accepts; without one, the document's first character (or `from`
// itself when nothing lies before it).
VirtualPosition afterPrevious(const Document& document, VirtualPosition from,
                              const std::function<bool(char32_t)>& predicate);
// The position of the first character at or after `from` that the predicate
// accepts; without one, the position after the document's last character (or
// `from` itself when there is nothing from there on).
VirtualPosition atNext(const Document& document, VirtualPosition from, const std::function<bool(char32_t)>& predicate);
// Where a forward scan from `from` that finds nothing stops: the position
// after the document's last character, or `from` itself when there is
// nothing from there on.
VirtualPosition endFrom(const Document& document, VirtualPosition from);
// As atNext, but the position after the character found.
VirtualPosition afterNext(const Document& document, VirtualPosition from,
                          const std::function<bool(char32_t)>& predicate);
} // namespace ostrel::action::linescan
