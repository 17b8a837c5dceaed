#include "document/AbstractStorageFactory.h"

namespace ostrel::utils::storage
{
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
