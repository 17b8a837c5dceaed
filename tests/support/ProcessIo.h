#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace ostrel::test
{
// One of the kernel's counts of this process's input and output, as
// /proc/self/io gives it (its name with the colon: "rchar:" for the bytes
// read through read(2) and the like, "syscw:" for the write calls); 0 when
// it is not there.
inline uint64_t processIoCount(const std::string& field)
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
    {
        if (key == field)
        {
            return value;
        }
    }
    return 0;
}
} // namespace ostrel::test
