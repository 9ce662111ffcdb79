/*
 * Splits [0, count) into contiguous parts, one thread per part: helper threads take parts 1
 * onward, and the caller takes part 0 and any parts whose thread could not be started, then joins
 * the helpers.
 */
#include "volume/ParallelFor.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

void ParallelFor(size_t count, const std::function<void(size_t, size_t)>& work, size_t minimumPerThread,
                 unsigned maxThreads) {
    if (count == 0)
        return;
    size_t threads = std::max(1u, std::thread::hardware_concurrency());
    if (maxThreads != 0)
        threads = std::min<size_t>(threads, maxThreads);
    // The thread count is capped so each part gets about minimumPerThread items; with count 20 and
    // a minimum of 8, at most 2 threads run.
    threads = std::min(threads, std::max<size_t>(1, count / std::max<size_t>(1, minimumPerThread)));
    std::vector<std::thread> helpers;
    size_t untaken = count; // where the parts no helper could take begin
    for (size_t part = 1; part < threads; ++part) {
        const size_t begin = part * count / threads, end = (part + 1) * count / threads;
        try {
            helpers.emplace_back(std::cref(work), begin, end);
        } catch (const std::system_error&) {
            // When a thread cannot be created, this part and every later one run on the caller
            // after part 0.
            untaken = begin;
            break;
        }
    }
    work(0, count / threads);
    if (untaken < count)
        work(untaken, count);
    for (auto& helper : helpers)
        helper.join();
}
