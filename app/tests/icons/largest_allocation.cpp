/*
 * Replaces every global operator new and delete of the test program. Each allocation passes
 * through allocate, which raises an atomic record of the largest size requested and then takes the
 * block from malloc; each delete form hands the block to free. Tests reset the record, run the
 * code under test, then read the peak.
 */
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largest{0};

void* allocate(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A lock-free maximum: a failed compare-exchange reloads seen, and the loop ends once the
    // stored value is at least size, so concurrent callers can only raise the record.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, so a zero-size request takes one byte; a null result then always
    // means a real failure.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Replaces the global allocation functions of this test program.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, so every block this program frees came from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow form must not throw, so the failure from allocate becomes a null result.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarvo::test {

void reset_largest_allocation() { largest.store(0, std::memory_order_relaxed); }
std::size_t largest_allocation() { return largest.load(std::memory_order_relaxed); }

}  // namespace tarvo::test
