#pragma once

#include <sys/types.h>

#include <cstddef>

namespace ostrel::action
{
// The system's two ways of taking a range of one open file into another:
// copied without passing through the program (copy_file_range), or read
// into the program's buffer (pread) to be written; or a stand-in that
// refuses as a file system without support would.
class FileRangeCopierInterface
{
public:
    // Up to n bytes of in from *inOffset on (which moves past them), written
    // at out's file position (which moves too). Returns the number copied,
    // 0 at the end of in, -1 with errno set when nothing was copied.
    virtual ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) = 0;
    // Up to n bytes of in from offset on into the buffer; in's file
    // position stays. Returns the number read, 0 at the end of in, -1 with
    // errno set when nothing was read.
    virtual ssize_t readRange(int in, char* buffer, size_t n, off_t offset) = 0;
    virtual ~FileRangeCopierInterface() = default;
};

class KernelFileRangeCopier : public FileRangeCopierInterface
{
public:
    ssize_t copyRange(int in, off_t* inOffset, int out, size_t n) override;
    ssize_t readRange(int in, char* buffer, size_t n, off_t offset) override;
};
} // namespace ostrel::action
