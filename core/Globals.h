#pragma once

#include "core/DataTypes.h"

#include <atomic>
#include <codecvt>
#include <locale>
#include <memory>
#include <string>

namespace ostrel::config
{
class Configuration;
}

// Process-wide state that start-up sets and everything else reads.

// The one settings object; set by start-up before the command line is
// parsed and kept until the program ends. Defined beside Configuration.
extern std::unique_ptr<const ostrel::config::Configuration> configuration;

// True when the document is shown in hex mode (every byte one character);
// copied once from the settings at start-up.
extern bool isHexMode;

// The editor mode; read and written by the key-loop thread only.
extern ostrel::utils::datatypes::OSTREL_MODE currentOstrelMode;

// Set when the editor is to leave its key loop. Read by search tasks.
extern std::atomic<bool> exitOstrel;

// UTF-8 <-> UTF-32 converters. A converter keeps mutable state, so these
// are per thread: every thread that converts gets its own.
using CodePointConverter = std::wstring_convert<std::codecvt_utf8<char32_t, 0x10FFFF>, char32_t>;
using Utf8BytesConverter = std::wstring_convert<std::codecvt_utf8<wchar_t, 0x10FFFF>, wchar_t>;
extern thread_local CodePointConverter toCodePointConverter;
extern thread_local Utf8BytesConverter toUtf8BytesConverter;
