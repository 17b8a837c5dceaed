#pragma once

#include <sys/types.h>

#include <cstddef>

namespace ostrel::action
{
// Copies bytes of one open file into another without passing them through
// the program: the system's copy_file_range, or a stand-in that refuses as
// a file system without support would.
class FileRangeCopierInterface
{
public:
    // Up to n bytes of in from *inOffset on (which moves past them), written
    // at out's file position (which moves too). Returns the number copied,
    // 0 at the end of in, -1 with errno set when nothing was copied.
    virtual ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) = 0;
    virtual ~FileRangeCopierInterface() = default;
};

class KernelFileRangeCopier : public FileRangeCopierInterface
{
public:
    ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) override;
};
} // namespace ostrel::action
