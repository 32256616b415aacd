// A ceiling on single allocations, for code that sizes its buffers from
// counts read out of a file. The model library, for one, reserves room for as
// many animation keys as a chunk of a ".3ds" file claims, whatever the chunk
// holds: four bytes can ask for a hundred gigabytes. While a ceiling is up,
// an allocation larger than it (through operator new, on the thread that put
// it up) throws std::bad_alloc, as one the system cannot serve does, and
// nothing is taken from the heap. Other threads and other times are untouched.
#pragma once

#include <cstddef>

namespace platform {

class AllocationCeiling {
 public:
  explicit AllocationCeiling(size_t bytes);  // ceilings nest: the lower one holds
  ~AllocationCeiling();
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;

  // The largest allocation refused while this ceiling was up, or 0.
  size_t refused() const;

 private:
  size_t outerBytes_;
  size_t outerRefused_;
};

}  // namespace platform
