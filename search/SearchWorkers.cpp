#include "search/SearchWorkers.h"

#include "core/Signals.h"

#include <sched.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <thread>

namespace ostrel::utils::algorithm
{
namespace
{
thread_local bool isWorkerThread = false;

// The processors this process may run on (a taskset, a container's share
// of the machine), which may be fewer than the machine has: more workers
// than that only take turns and crowd each other's caches.
std::size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
    return std::thread::hardware_concurrency();
}
} // namespace

SearchWorkers& SearchWorkers::instance()
{
    // Never destroyed: a worker may still be waiting for jobs when the
    // program ends, and the threads end with the process.
    static SearchWorkers* workers = new SearchWorkers();
    return *workers;
}

SearchWorkers::SearchWorkers()
{
    const std::size_t count = std::max<std::size_t>(2, usableProcessors());
    // The workers inherit the signal mask of the thread that creates them:
    // the signals meant for the key loop never reach them.
    const sigset_t previous = helpers::blockKeyLoopSignals();
    pthread_attr_t attributes;
    bool ready = pthread_attr_init(&attributes) == 0;
    ready = ready && pthread_attr_setstacksize(&attributes, STACK_BYTES) == 0;
    for (std::size_t i = 0; ready && i < count; ++i)
    {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, &SearchWorkers::threadMain, this) != 0)
        {
            break;
        }
        threads.push_back(thread);
    }
    if (ready)
    {
        pthread_attr_destroy(&attributes);
    }
    helpers::restoreSignalMask(previous);
    if (threads.empty())
    {
        throw std::runtime_error("Could not start the search threads");
    }
}

void* SearchWorkers::threadMain(void* self)
{
    isWorkerThread = true;
    static_cast<SearchWorkers*>(self)->work();
    return nullptr;
}

void SearchWorkers::work()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return !urgentJobs.empty() || !jobs.empty(); });
            auto& queue = !urgentJobs.empty() ? urgentJobs : jobs;
            job = std::move(queue.front());
            queue.pop_front();
        }
        job();
    }
}

void SearchWorkers::post(std::function<void()> job, bool urgent)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        (urgent ? urgentJobs : jobs).push_back(std::move(job));
    }
    wake.notify_one();
}

bool SearchWorkers::onWorker()
{
    return isWorkerThread;
}

void SearchWorkers::runAndWait(const std::function<void()>& job)
{
    if (onWorker())
    {
        job();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    post(
        [&]() {
            try
            {
                job();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(doneMutex);
            done = true;
            doneSignal.notify_one();
        },
        true);
    std::unique_lock<std::mutex> lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (failure)
    {
        std::rethrow_exception(failure);
    }
}
} // namespace ostrel::utils::algorithm
