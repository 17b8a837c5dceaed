#pragma once

#include "core/OstrelBaseException.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <stdexcept>

namespace ostrel::utils::exception
{
#define OSTREL_DEFINE_EXCEPTION(Name, Base)                                                      \
    class Name : public OstrelBaseException<Name, Base>                                          \
    {                                                                                            \
    public:                                                                                      \
        template <typename... Args>                                                              \
            requires(!detail::IsCopyOf<Name, Args...>)                                           \
        explicit Name(Args&&... args) : OstrelBaseException<Name, Base>(std::forward<Args>(args)...) \
        {                                                                                        \
        }                                                                                        \
    }

OSTREL_DEFINE_EXCEPTION(OstrelCacheMissException, std::runtime_error);
OSTREL_DEFINE_EXCEPTION(OstrelRuntimeException, std::runtime_error);
OSTREL_DEFINE_EXCEPTION(OstrelInterruptedException, std::runtime_error);
OSTREL_DEFINE_EXCEPTION(OstrelInvalidArgumentException, std::logic_error);
OSTREL_DEFINE_EXCEPTION(OstrelLogicalException, std::logic_error);
OSTREL_DEFINE_EXCEPTION(OstrelMemoryException, std::logic_error);
OSTREL_DEFINE_EXCEPTION(OstrelFileConcurrentlyModifiedException, std::logic_error);
// A read found a window's file shorter than the window took it to be:
// another program cut it after the window last looked at its size. Taking
// the file in again (a redraw) mends what the reader saw.
OSTREL_DEFINE_EXCEPTION(OstrelFileShortenedException, OstrelFileConcurrentlyModifiedException);
// A stash written whole, its list in place, whose folder could not be
// synced: it is there, but whether it would outlast a crash is not known.
OSTREL_DEFINE_EXCEPTION(OstrelStashUnconfirmedException, std::runtime_error);
// The terminal hung up or its input ended while a key was awaited: every
// loop that reads keys ends with it, up to the key loop, which ends the run.
OSTREL_DEFINE_EXCEPTION(OstrelTerminalLostException, std::runtime_error);
// A search pattern ran out of the regular-expression engine's limits or of
// its time on a text: the search ends with its message.
OSTREL_DEFINE_EXCEPTION(OstrelPatternTooCostlyException, std::runtime_error);

#undef OSTREL_DEFINE_EXCEPTION

// The two file-system exceptions take the stream that failed (not written
// into the message) ahead of the message arguments; their standard base
// carries the error code of std::io_errc::stream.
#define OSTREL_DEFINE_FS_EXCEPTION(Name)                                                          \
    class Name : public OstrelBaseException<Name, std::filesystem::filesystem_error>              \
    {                                                                                             \
    public:                                                                                       \
        template <typename... Args>                                                               \
        explicit Name(const std::fstream&, Args&&... args)                                        \
            : OstrelBaseException<Name, std::filesystem::filesystem_error>(                       \
                  std::error_code(static_cast<int>(std::io_errc::stream), std::iostream_category())) \
        {                                                                                         \
            this->populate_args(std::forward<Args>(args)...);                                     \
        }                                                                                         \
    }

OSTREL_DEFINE_FS_EXCEPTION(OstrelFileNotExistException);
OSTREL_DEFINE_FS_EXCEPTION(OstrelPermissionsException);

#undef OSTREL_DEFINE_FS_EXCEPTION

// A read found the name of a window's file empty: the file was deleted, or
// another program moved it away (a log rotated, the moment before the new
// log is made) after the window last looked at its name. Taking the file in
// again (a redraw) tells which, and goes on over the file moved away when
// the window holds edits of it.
class OstrelFileNameGoneException : public OstrelFileNotExistException
{
public:
    using OstrelFileNotExistException::OstrelFileNotExistException;
};
} // namespace ostrel::utils::exception
