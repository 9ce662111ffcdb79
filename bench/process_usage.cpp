// Runs a command as a whole process and prints what it cost, for the benchmark scripts: "WALL_US
// PEAK_KB CPU_MS", the wall time in microseconds, the peak resident memory in kilobytes and the CPU
// time (user + system) in milliseconds, from its resource usage (to the microsecond, where
// /usr/bin/time prints hundredths of a second). The command's output goes to /dev/null.
//
//   process_usage COMMAND [ARGS...]     exit status: the command's; 127 when it cannot be started
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: process_usage COMMAND [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return 127;
    const auto wall = std::chrono::steady_clock::now() - start;
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%lld %ld %.1f\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()),
                usage.ru_maxrss, cpu);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
