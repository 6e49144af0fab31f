#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// A code under test that waits in opening a FIFO would hang its test for ever: should a reader
// still be there after `grace`, the FIFO's writing end is opened once, which lets the reader go,
// and rescued() says so. A writer opened without blocking only opens while a reader is in.
class FifoRescue {
public:
    explicit FifoRescue(const QString& fifo, std::chrono::milliseconds grace = std::chrono::seconds(10))
        : m_path(QFile::encodeName(fifo)), m_thread([this, grace] { watch(grace); }) {}
    ~FifoRescue() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    bool rescued() const { return m_rescued; }

private:
    void watch(std::chrono::milliseconds grace) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_stop; }))
            return;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; })) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                m_rescued = true;
            }
        }
    }

    const QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread; // last: starts once the rest is made
};
