#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace ostrel::utils::algorithm
{
// The threads that run the search's work: one per processor the process may
// run on (at least two), each with a stack of STACK_BYTES, because the
// standard regex engine (which judges every pattern and matches the few
// that PCRE2 does not) recurses over the pattern and once per character it
// takes. Started on first use and kept until the process ends.
// SIGINT and SIGTERM are blocked on every worker, so the signals always
// reach the key-loop thread, which owns their handling.
//
// Jobs are taken in order, the urgent ones before the others. They are kept
// short (one chunk of a search), so that an urgent job soon finds a worker;
// the longest, the search of the edited regions, holds one worker while it
// runs. A job must not wait for another job (runAndWait on a worker runs
// the job at once).
class SearchWorkers
{
public:
    static constexpr std::size_t STACK_BYTES = std::size_t{256} << 20;

    static SearchWorkers& instance();

    std::size_t size() const { return threads.size(); }

    void post(std::function<void()> job, bool urgent);

    // Runs the job on a worker and waits for it; on a worker it runs at
    // once. An exception of the job reaches the caller.
    void runAndWait(const std::function<void()>& job);

    // The calling thread is one of the workers.
    static bool onWorker();

    SearchWorkers(const SearchWorkers&) = delete;
    SearchWorkers& operator=(const SearchWorkers&) = delete;

private:
    SearchWorkers();
    static void* threadMain(void* self);
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> urgentJobs;
    std::deque<std::function<void()>> jobs;
    std::vector<pthread_t> threads;
};
} // namespace ostrel::utils::algorithm
