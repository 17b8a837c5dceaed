/*
 * Passes each range request straight to copy_file_range or pread, leaving short counts and errno
 * to the caller.
 */
#include "actions/FileRangeCopier.h"

#include <unistd.h>

namespace ostrel::action
{
ssize_t KernelFileRangeCopier::copyRange(int in, off_t* inOffset, int out, size_t n)
{
    return ::copy_file_range(in, inOffset, out, nullptr, n, 0);
}

ssize_t KernelFileRangeCopier::readRange(int in, char* buffer, size_t n, off_t offset)
{
    return ::pread(in, buffer, n, offset);
}
} // namespace ostrel::action
