#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// Jobs run on worker threads; their outcomes come back in the order the jobs were given, so
// that a run over files can read and replace (or save) several files at once and still tell
// of them in list order. The thread that gives the jobs takes the outcomes; it runs a job
// itself only when the system would not give it a single worker (no memory left for one).
// Dropping the object drops the jobs not yet started and waits for the others.
template <typename Outcome> class OrderedWork
{
public:
    explicit OrderedWork(size_t threads)
    {
        try {
            for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer workers, or none: the work still gets done.
        }
    }

    ~OrderedWork()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    void give(std::function<Outcome()> job)
    {
        auto slot = std::make_shared<Slot>(std::move(job));
        if (m_threads.empty()) {
            slot->started = true;
            slot->outcome = slot->job();
            slot->job = nullptr;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(slot));
        }
        m_wake.notify_one();
    }

    // The oldest job's outcome, once it is done. There must be a job.
    Outcome takeOldest()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_jobs.front()->outcome.has_value(); });
        Outcome outcome = std::move(*m_jobs.front()->outcome);
        m_jobs.pop_front();
        return outcome;
    }

    // The number of workers that suits this machine: one per core.
    static size_t coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

private:
    struct Slot {
        explicit Slot(std::function<Outcome()> job) : job(std::move(job)) {}
        std::function<Outcome()> job;
        bool started = false;
        std::optional<Outcome> outcome;
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::shared_ptr<Slot> slot;
            m_wake.wait(lock, [&] { return m_stopping || (slot = nextJob()); });
            if (m_stopping)
                return;
            slot->started = true;
            lock.unlock();
            Outcome outcome = slot->job();
            slot->job = nullptr;
            lock.lock();
            slot->outcome = std::move(outcome);
            m_done.notify_all();
        }
    }

    std::shared_ptr<Slot> nextJob() const
    {
        for (const std::shared_ptr<Slot>& slot : m_jobs) {
            if (!slot->started)
                return slot;
        }
        return nullptr;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Slot>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
