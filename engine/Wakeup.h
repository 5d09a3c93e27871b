// Waiting for a 32-bit counter to change, and waking the threads that wait on it, by the kernel's futex. The
// kernel compares the counter and puts the thread to sleep in one step, and a wake is always passed to the kernel,
// so a wake that follows a store is never lost (the standard library's own wait skips the wake where its count of
// waiters, read without a fence after the store, says nobody waits yet).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessoval::parts {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex waits on the counter's own four bytes");

// Returns once `word` may no longer hold `old` (or spuriously); the caller loads it again and decides.
inline void WaitWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old)
{
    ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}

// Wakes every thread waiting on `word`, or one of them.
inline void WakeAll(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline void WakeOne(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace tessoval::parts
