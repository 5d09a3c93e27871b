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

// The turns of the hand-over's slots: a slot's counter holds the number of the part that may use it (or has been
// made into it), and kStoppedTurn once the writing stops.
inline constexpr std::uint32_t kStoppedTurn = ~std::uint32_t{0};

// Waits until `word` holds `turn`; false where the writing stopped first.
inline bool AwaitTurn(const std::atomic<std::uint32_t>& word, std::uint32_t turn)
{
    for (std::uint32_t now = word.load(std::memory_order_acquire); now != turn;
         now = word.load(std::memory_order_acquire)) {
        if (now == kStoppedTurn)
            return false;
        WaitWhile(word, now);
    }
    return true;
}

// Gives `word` its next turn and wakes the threads waiting on it.
inline void GiveTurn(std::atomic<std::uint32_t>& word, std::uint32_t turn)
{
    word.store(turn, std::memory_order_release);
    WakeAll(word);
}

}  // namespace tessoval::parts
