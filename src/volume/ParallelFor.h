#pragma once

#include <cstddef>
#include <functional>

// Runs `work(first, last)` over [0, count) split into contiguous parts, one per hardware thread (at
// most `maxThreads` when not 0), the calling thread taking the first; returns when all are done. Runs
// on the calling thread alone when the count is below `minimumPerThread` per thread or no thread can be
// had. `work` must not throw.
void ParallelFor(size_t count, const std::function<void(size_t first, size_t last)>& work,
                 size_t minimumPerThread = 1, unsigned maxThreads = 0);
