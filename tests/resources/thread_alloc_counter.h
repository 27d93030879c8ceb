#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv5::test {

// Counts the heap allocations (malloc, calloc, realloc, the aligned ones, and so every
// operator new) of each thread of this process. Linking thread_alloc_counter.cpp replaces the
// C library's allocation entry points with counting ones; a sanitizer build keeps its own
// allocator, and then nothing is counted (Active() is false).
class ThreadAllocCounter {
public:
    struct Thread {
        int tid;
        std::string name;  // its current name; empty when it has ended
        std::uint64_t allocations;
    };

    static bool Active();
    // Every thread that has allocated so far, with its count.
    static std::vector<Thread> Threads();
    // The sum over the live threads of that name.
    static std::uint64_t OfThreadsNamed(std::string_view name);
    // The calling thread's own count.
    static std::uint64_t OfThisThread();
    // Every thread's, ended ones included.
    static std::uint64_t Total();
};

}  // namespace kv5::test
