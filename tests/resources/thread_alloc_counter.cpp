#include "thread_alloc_counter.h"

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <fstream>

// glibc's own allocator, which the counting entry points below hand every request to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* ptr);
}

namespace kv5::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCounting = false;
#else
constexpr bool kCounting = true;
#endif

// A fixed table, so that counting never allocates: a thread takes a slot at its first
// allocation and keeps it.
constexpr int kSlots = 4096;

struct Slot {
    std::atomic<int> tid{0};
    std::atomic<std::uint64_t> count{0};
};

Slot g_slots[kSlots];
std::atomic<int> g_used{0};
std::atomic<std::uint64_t> g_overflow{0};
thread_local Slot* t_slot = nullptr;

// Unused where a sanitizer owns the allocator and the counting entry points are left out.
[[maybe_unused]] void Count() {
    if (t_slot == nullptr) {
        const int at = g_used.fetch_add(1, std::memory_order_relaxed);
        if (at >= kSlots) {
            g_overflow.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        t_slot = &g_slots[at];
        t_slot->tid.store(static_cast<int>(::syscall(SYS_gettid)), std::memory_order_relaxed);
    }
    t_slot->count.fetch_add(1, std::memory_order_relaxed);
}

std::string NameOf(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

bool ThreadAllocCounter::Active() {
    return kCounting;
}

std::vector<ThreadAllocCounter::Thread> ThreadAllocCounter::Threads() {
    std::vector<Thread> threads;
    const int used = std::min(g_used.load(), kSlots);
    threads.reserve(static_cast<std::size_t>(used));
    for (int i = 0; i < used; ++i) {
        const int tid = g_slots[i].tid.load();
        threads.push_back({tid, NameOf(tid), g_slots[i].count.load()});
    }
    return threads;
}

std::uint64_t ThreadAllocCounter::OfThreadsNamed(std::string_view name) {
    std::uint64_t sum = 0;
    for (const Thread& t : Threads()) {
        if (t.name == name) {
            sum += t.allocations;
        }
    }
    return sum;
}

std::uint64_t ThreadAllocCounter::OfThisThread() {
    return t_slot != nullptr ? t_slot->count.load() : 0;
}

std::uint64_t ThreadAllocCounter::Total() {
    std::uint64_t sum = g_overflow.load();
    const int used = std::min(g_used.load(), kSlots);
    for (int i = 0; i < used; ++i) {
        sum += g_slots[i].count.load();
    }
    return sum;
}

}  // namespace kv5::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Defined in the program, these take the place of the C library's for every library it
// loads, libstdc++'s operator new and Qt's containers included.
extern "C" {

void* malloc(std::size_t size) {
    kv5::test::Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    kv5::test::Count();
    return __libc_calloc(count, size);
}

void* realloc(void* ptr, std::size_t size) {
    kv5::test::Count();
    return __libc_realloc(ptr, size);
}

void free(void* ptr) {
    __libc_free(ptr);
}

void* memalign(std::size_t alignment, std::size_t size) {
    kv5::test::Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    kv5::test::Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    kv5::test::Count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

}  // extern "C"
#endif
