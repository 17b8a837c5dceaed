#pragma once

namespace ostrel::utils::helpers
{
// While one is in scope, the waits for a key let through neither a signal
// that ends the run nor a stop (keyWaitMask, hangUpWaitMask keep them
// blocked): they stay pending, and come at the first wait after the last
// hold has ended. For work that reads the terminal and must not be cut in
// two by them (a paste coming in); a signal that ends the run and waits so
// shows in isRunEndAsked. Holds nest; the key-loop thread's only.
class SignalHold
{
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    static bool isHolding();
};
} // namespace ostrel::utils::helpers
