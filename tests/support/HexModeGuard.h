#pragma once

#include "core/Globals.h"

namespace ostrel::test
{
// Sets the global hex-mode flag for one test and restores it afterwards.
class HexModeGuard
{
public:
    explicit HexModeGuard(bool hex) : saved(isHexMode) { isHexMode = hex; }
    ~HexModeGuard() { isHexMode = saved; }
    HexModeGuard(const HexModeGuard&) = delete;
    HexModeGuard& operator=(const HexModeGuard&) = delete;

private:
    bool saved;
};
} // namespace ostrel::test
