// The most memory a piece of work takes, measured as the peak resident size of a child process that does it and
// nothing else: memory is measured, never time.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessoval::testing {

struct PeakRun {
    long peakKiB = -1;   // the child's peak resident size; it starts with the pages of this process
    std::string result;  // what the work returned, or "exception: <text>"
};

// Runs `work` in a forked child and returns its peak resident size and its result. Compare with a run of the
// same shape that does little, as the child starts with this process's pages.
inline PeakRun MeasurePeak(const std::function<std::string()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = std::string("exception: ") + error.what();
        }
        std::size_t at = 0;
        while (at < result.size()) {
            const ssize_t wrote = ::write(pipeEnds[1], result.data() + at, result.size() - at);
            if (wrote <= 0)
                break;
            at += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    PeakRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status))
        run.peakKiB = usage.ru_maxrss;
    return run;
}

}  // namespace tessoval::testing
