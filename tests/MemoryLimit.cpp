// SPDX-License-Identifier: MIT
// Linked into every test program: a soft limit on its address space, so that a test that
// runs away (a loop that never ends, a buffer that keeps growing) fails with an allocation
// error in a few seconds instead of filling the machine's memory.  The environment
// variable QUILLON_TEST_ADDRESS_SPACE gives another limit in bytes (0: none), for tools
// such as valgrind that need more room.  Sanitizer builds reserve terabytes of address
// space for their shadow memory and are built without this file.
#include <sys/resource.h>

#include <cstdlib>

// Sanitizers built in by other flags than the project's option leave the limit off too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q2A_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define Q2A_SANITIZED 1
#endif
#endif
#ifndef Q2A_SANITIZED
#define Q2A_SANITIZED 0
#endif

namespace {

constexpr rlim_t kDefaultLimit = rlim_t{2} << 30;  // 2 GiB; every test program runs within 256 MiB

rlim_t WantedLimit()
{
    if (const char* text = std::getenv("QUILLON_TEST_ADDRESS_SPACE"))
        return static_cast<rlim_t>(std::strtoull(text, nullptr, 10));
    return kDefaultLimit;
}

const bool g_limited = [] {
    const rlim_t wanted = Q2A_SANITIZED ? 0 : WantedLimit();
    rlimit limit{};
    if (wanted == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted)
        return true;  // already as tight
    limit.rlim_cur = limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted ? limit.rlim_max : wanted;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}();

}  // namespace
