#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Types of other subsystems that some entries take; only passed through here.
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::windows
{
class WindowsManager;
class MainWindowInterface;
class SubWindowInterface;
} // namespace ostrel::windows
namespace ostrel::printer
{
class PrintingVisitorInterface;
class PrintingOrchestratorInterface;
} // namespace ostrel::printer

namespace ostrel::utils::helpers
{
using datatypes::PositionRanges;
using datatypes::VirtualPosition;

// The table of operations shared by every subsystem. Each entry is a
// stateless function object; the lookup tables are built before main and
// never change, so everything here may be called from any thread, except
// the entries that draw on the terminal, which belong to the main thread.
class Lambda
{
public:
    // ---- character classes and small predicates
    // (section: characters)

    // ---- byte-sequence slices
    // (section: slices)

    // ---- interval and position-set algebra
    static std::function<std::pair<VirtualPosition, VirtualPosition>(
        const std::pair<VirtualPosition, VirtualPosition>&, VirtualPosition, uint64_t)>
        shiftInterval;
    static std::function<PositionRanges(const PositionRanges&, VirtualPosition, uint64_t,
                                        std::optional<VirtualPosition>)>
        shiftIntervals;
    // (section: intervals)

    // ---- settings values with units
    // (section: settings)

    // ---- paths, byte-text decoding and hex strings
    // (section: paths)

    // ---- directory listing and change-store clean-up
    // (section: directories)

    // ---- forward and backward scans
    // (section: scans)

    // ---- position stepping and alignment
    // (section: positions)

    // ---- display widths and sub-window printing
    // (section: screen)

    // ---- lookup tables
    // (section: tables)
};
} // namespace ostrel::utils::helpers
