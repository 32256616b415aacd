// The global operator new and delete are replaced here, so that a ceiling can
// refuse an allocation before it reaches the heap (the sanitizers' allocators
// end the process on a request they cannot serve, instead of throwing). They
// take and give back memory with malloc and free, as the standard library's
// own do; the over-aligned forms stay the library's.
#include "platform/allocation_ceiling.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local size_t ceilingBytes = SIZE_MAX;
thread_local size_t refusedBytes = 0;

void* allocate(size_t size) {
  if (size > ceilingBytes) {
    refusedBytes = std::max(refusedBytes, size);
    throw std::bad_alloc();
  }
  for (;;) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* allocate(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace platform {

AllocationCeiling::AllocationCeiling(size_t bytes) : outerBytes_(ceilingBytes), outerRefused_(refusedBytes) {
  ceilingBytes = std::min(bytes, ceilingBytes);
  refusedBytes = 0;
}

AllocationCeiling::~AllocationCeiling() {
  ceilingBytes = outerBytes_;
  refusedBytes = std::max(outerRefused_, refusedBytes);
}

size_t AllocationCeiling::refused() const { return refusedBytes; }

}  // namespace platform

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t& tag) noexcept { return allocate(size, tag); }
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return allocate(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
