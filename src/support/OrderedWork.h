#pragma once

#include <chrono>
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
//
// Jobs may be as short as a small file's read; waking the taker for each would cost more
// than the job. So the taker is woken once several outcomes wait in order, or nothing else
// is under way (or all that is waits for the taker), and otherwise looks again every few
// milliseconds.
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
            slot->outcome = slot->job();
            slot->job = nullptr;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(slot));
            if (m_threads.empty())
                ++m_started;
        }
        m_wake.notify_one();
    }

    // The oldest job's outcome, once it is done. There must be a job.
    Outcome takeOldest()
    {
        std::unique_lock lock(m_mutex);
        while (!m_jobs.front()->outcome) {
            m_takerWaiting = true;
            m_done.wait_for(lock, LookAgainAfter);
            m_takerWaiting = false;
        }
        Outcome outcome = std::move(*m_jobs.front()->outcome);
        m_jobs.pop_front();
        if (m_started > 0)
            --m_started;
        return outcome;
    }

    // Said by a job about to wait for the taker (for room that taking outcomes frees): the
    // taker is woken for what is done, and the job is counted as not under way until it goes
    // on.
    void jobWaitsForTaker()
    {
        const std::lock_guard lock(m_mutex);
        ++m_waiting;
        wakeTakerIfDue();
    }
    void jobGoesOn()
    {
        const std::lock_guard lock(m_mutex);
        --m_waiting;
    }

    // The number of workers that suits this machine: one per core.
    static size_t coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

private:
    static constexpr size_t WakeTakerAt = 64;
    static constexpr std::chrono::milliseconds LookAgainAfter{2};

    struct Slot {
        explicit Slot(std::function<Outcome()> job) : job(std::move(job)) {}
        std::function<Outcome()> job;
        std::optional<Outcome> outcome;
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_started < m_jobs.size(); });
            if (m_stopping)
                return;
            const std::shared_ptr<Slot> slot = m_jobs[m_started++];
            ++m_running;
            lock.unlock();
            Outcome outcome = slot->job();
            slot->job = nullptr;
            lock.lock();
            slot->outcome = std::move(outcome);
            --m_running;
            wakeTakerIfDue();
        }
    }

    void wakeTakerIfDue()
    {
        if (m_takerWaiting && !m_jobs.empty() && m_jobs.front()->outcome &&
            (m_running == m_waiting || doneInOrder() >= WakeTakerAt))
            m_done.notify_one();
    }

    // How many outcomes, from the oldest on, are ready to be taken (up to WakeTakerAt).
    size_t doneInOrder() const
    {
        size_t done = 0;
        while (done < m_jobs.size() && done < WakeTakerAt && m_jobs[done]->outcome)
            ++done;
        return done;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Slot>> m_jobs;
    // Jobs start in the order given: the first m_started of m_jobs have.
    size_t m_started = 0;
    size_t m_running = 0;
    size_t m_waiting = 0; // of those running
    bool m_takerWaiting = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
