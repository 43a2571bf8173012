#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OV_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(OV_SANITIZER_ALLOCATOR)
// The sanitizers' allocator counts what it hands out; GCC ships their
// runtimes with this function but not the header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ov::testing {

// The bytes this process has allocated and not freed, as its allocator
// counts them: unlike the resident size, it leaves out what the allocator
// (or a sanitizer's quarantine) keeps free for reuse.
inline std::size_t heap_in_use() {
#if defined(OV_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace ov::testing
