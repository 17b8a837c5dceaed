#include "document/AbstractStorageFactory.h"

#include <unistd.h>

namespace ostrel::utils::storage
{
std::shared_ptr<AbstractStorage> AbstractStorageFactory::getStorageOfOpenFile(int readDescriptor, const std::string&,
                                                                              const std::string&)
{
    if (readDescriptor >= 0)
    {
        ::close(readDescriptor);
    }
    return nullptr;
}

std::string AbstractStorageFactory::cutAtSuffix(const std::string& name, const std::string& suffix)
{
    // An empty suffix "occurs" at 0 and would cut the whole name away.
    if (suffix.empty())
    {
        return name;
    }
    const auto at = name.find(suffix);
    return at == std::string::npos ? name : name.substr(0, at);
}
} // namespace ostrel::utils::storage
