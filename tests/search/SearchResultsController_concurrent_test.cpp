/*
 * Lets three tasks add hits to one pattern and window while the main thread steps through them,
 * then checks that none was lost.
 */
#include "search/SearchResultsController.h"

#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace ostrel::test
{
using utils::algorithm::SearchHits;
using utils::algorithm::SearchResultsController;

// Search tasks add hits (and test the cap) while the main thread steps.
TEST(SearchResultsControllerConcurrentTest, TasksAddWhileMainThreadSteps)
{
    // Long enough that the highest offset added, 2299, lies inside the document, so no step erases
    // a hit as past the end.
    DocumentModel model(std::string(4000, '-'));
    model.window = Uuid(16u);
    const SearchResultsController::PatternKey pattern{"-"};
    SearchResultsController controller(pattern, model.storage, model.orchestrator, model.window, {2000, 0});

    std::atomic<bool> done{false};
    std::vector<std::future<void>> tasks;
    for (uint64_t task = 0; task < 3; ++task)
    {
        tasks.push_back(std::async(std::launch::async, [&, task]() {
            for (uint64_t i = 0; i < 300; ++i)
            {
                // The tasks fill 0 to 299, 1000 to 1299 and 2000 to 2299. No two add the same
                // position, so exactly 900 must remain.
                const uint64_t offset = task * 1000 + i;
                if (task == 2)
                {
                    SearchResultsController::addToSecondaryResults(pattern, {{offset, 0}, 1}, model.window);
                }
                else
                {
                    controller.addResult(pattern, SearchHits{{{offset, 0}, 1}}, model.window);
                }
                SearchResultsController::isSearchCapped(pattern, model.window);
            }
        }));
    }
    uint64_t shown = 0;
    while (!done)
    {
        // The wait of zero only polls. The steps below still run once after the last task is found
        // ready, so at least one step sees all hits.
        done = std::all_of(tasks.begin(), tasks.end(), [](auto& t) {
            return t.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (controller.getNextSearchResult(pattern, model.window, false, {}, {}))
        {
            ++shown;
        }
        controller.getPrevSearchResult(pattern, model.window, false, {}, {});
    }
    for (auto& task : tasks)
    {
        // Rethrows whatever a task threw.
        task.get();
    }
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window).size(), 900u);
    EXPECT_EQ(SearchResultsController::getSecondaryResults(pattern, model.window).size(), 300u);

    // Every hit is reached once going round.
    SearchResultsController fresh(pattern, model.storage, model.orchestrator, model.window, {0, 0});
    std::set<VirtualPosition> seen;
    for (int i = 0; i < 900; ++i)
    {
        seen.insert(fresh.getNextSearchResult(pattern, model.window, false, {}, {})->first);
    }
    // 900 steps giving 900 different positions means that none was repeated or skipped before the
    // wrap.
    EXPECT_EQ(seen.size(), 900u);
}
} // namespace ostrel::test
