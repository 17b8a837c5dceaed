#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel::utils::helpers
{
// Set to 1 by the handlers below, cleared only by blockSignals(true).
// Written from signal handlers and read by the key loop and search tasks.
extern std::atomic<int32_t> sigIntReceived;
extern std::atomic<int32_t> sigBusReceived;
static_assert(std::atomic<int32_t>::is_always_lock_free, "signal flags must be lock-free");

void lambdaSigIntHandler(int signal);
void lambdaSigBusHandler(int signal);

// Blocks SIGBUS and SIGINT on the calling thread; with reset, clears both
// flags afterwards.
void blockSignals(bool reset);
// Installs the flag-setting handlers, then unblocks SIGBUS and SIGINT on the
// calling thread. Flags are left as they are.
void unblockSignals();
// The state between two commands of the key loop: SIGINT does nothing
// again, a SIGINT still pending from a blocked stretch is dropped, both flags
// are clear, and SIGBUS and SIGINT are unblocked on the calling thread. A
// ctrl+c pressed while no long operation ran then cuts nothing short later.
void resetInterruptionState();
} // namespace ostrel::utils::helpers
