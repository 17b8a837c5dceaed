/*
 * Tells whether the line at a storage's cursor is the change store's marker, putting the cursor
 * back afterwards, also when reading throws, so that the test does not disturb later reads.
 */
#include "core/ChangeStoreRecords.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"

namespace ostrel::utils::helpers
{
std::function<bool(std::shared_ptr<storage::AbstractStorage>)> Lambda::isValidOstrelStorage =
    [](std::shared_ptr<storage::AbstractStorage> storage) {
        const uint64_t cursor = storage->getCurrentPointerPosition();
        std::string line;
        try
        {
            line = storage->getLine();
        }
        catch (...)
        {
            storage->setCursor(cursor);
            throw;
        }
        storage->setCursor(cursor);
        // The comparison takes in the line's closing newline.
        line.push_back('\n');
        return line == datatypes::CHANGE_STORE_MARKER;
    };
} // namespace ostrel::utils::helpers
