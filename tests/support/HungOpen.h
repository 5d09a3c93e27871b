// A FIFO for tests of code that must refuse it at once: if the code under test is still waiting in open()
// after a generous time, the FIFO is opened from the other end, which lets it go, and the wait counts as a hang.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessoval::testing {

class HungOpenWatch {
public:
    explicit HungOpenWatch(std::string fifo, std::chrono::seconds patience = std::chrono::seconds(60))
        : fifo_(std::move(fifo))
    {
        made_ = ::mkfifo(fifo_.c_str(), 0600) == 0;
        watcher_ = std::thread([this, patience] {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, patience, [this] { return done_; }))
                return;
            hung_ = true;
            // A writer that opens and closes at once: the reader's open() returns and it reads an empty file.
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~HungOpenWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    HungOpenWatch(const HungOpenWatch&) = delete;
    HungOpenWatch& operator=(const HungOpenWatch&) = delete;

    bool made() const { return made_; }
    bool hung() const { return hung_; }

private:
    std::string fifo_;
    bool made_ = false;
    std::atomic<bool> hung_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace tessoval::testing
