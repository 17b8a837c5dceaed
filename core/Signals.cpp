#include "core/Signals.h"

#include <csignal>
#include <pthread.h>

namespace ostrel::utils::helpers
{
std::atomic<int32_t> sigIntReceived{0};
std::atomic<int32_t> sigBusReceived{0};

namespace
{
sigset_t longOperationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGBUS);
    sigaddset(&set, SIGINT);
    return set;
}

// Outside long operations the interrupt key does nothing.
void ignoreSigInt(int) {}
} // namespace

void lambdaSigIntHandler(int)
{
    sigIntReceived.store(1);
}

void lambdaSigBusHandler(int)
{
    sigBusReceived.store(1);
}

void blockSignals(bool reset)
{
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (reset)
    {
        sigIntReceived.store(0);
        sigBusReceived.store(0);
    }
}

void unblockSignals()
{
    // The flag-setting handlers go in before the unblock: a signal that was
    // pending while blocked is delivered the moment it is unblocked and must
    // reach these handlers, not whatever was installed before.
    std::signal(SIGBUS, lambdaSigBusHandler);
    std::signal(SIGINT, lambdaSigIntHandler);
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void resetInterruptionState()
{
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A signal that is ignored while it is pending is discarded.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGINT, ignoreSigInt);
    sigIntReceived.store(0);
    sigBusReceived.store(0);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
} // namespace ostrel::utils::helpers
