/*
 * Counts live holds in one plain int, so nested holds end with the last.
 */
#include "core/SignalHold.h"

namespace ostrel::utils::helpers
{
namespace
{
int holds = 0;
} // namespace

SignalHold::SignalHold()
{
    ++holds;
}

SignalHold::~SignalHold()
{
    --holds;
}

bool SignalHold::isHolding()
{
    return holds > 0;
}
} // namespace ostrel::utils::helpers
