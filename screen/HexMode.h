#pragma once

#include "core/Configuration.h"
#include "core/Globals.h"

namespace ostrel::utils
{
// The display mode of the settings: every byte one character.
inline bool isConfiguredHexMode() { return configuration && configuration->isHexMode(); }
} // namespace ostrel::utils
