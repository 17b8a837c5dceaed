/*
 * Passes both notices straight on to static functions and holds no state of its own, so main can
 * register a listener before it creates the KeyStroke object.
 */
#include "app/ShrunkFileListener.h"

#include "app/KeyStroke.h"
#include "search/SearchResultsController.h"

namespace ostrel::reader
{
void ShrunkFileListener::clearResults(const utils::datatypes::Uuid& window)
{
    utils::algorithm::SearchResultsController::clearResults(window);
}

void ShrunkFileListener::cleanBreakPoints(const utils::datatypes::VirtualPosition& lastValid,
                                          const utils::datatypes::Uuid& window)
{
    KeyStroke::cleanBreakPoints(lastValid, window);
}
} // namespace ostrel::reader
