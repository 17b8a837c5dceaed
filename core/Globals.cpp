/*
 * Gives the shared editor state its storage and first values: no hex, read mode, not exiting.
 */
#include "core/Globals.h"

bool isHexMode = false;
ostrel::utils::datatypes::OSTREL_MODE currentOstrelMode = ostrel::utils::datatypes::OSTREL_MODE::READ;
std::atomic<bool> exitOstrel{false};
thread_local CodePointConverter toCodePointConverter;
thread_local Utf8BytesConverter toUtf8BytesConverter;
