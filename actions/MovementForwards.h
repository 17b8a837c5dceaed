#pragma once

// Declarations of the services the movement and word actions carry, so that
// their headers stay light; the .cpp files include the full definitions.

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
class PrintingVisitorInterface;
} // namespace ostrel::printer
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::utils::helpers
{
class KeyReader;
}
namespace ostrel::windows
{
class WindowsManager;
class MainWindowInterface;
} // namespace ostrel::windows
