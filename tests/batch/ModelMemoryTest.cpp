#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <thread>

#include "app/run/ModelMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

namespace {

#ifdef __GLIBC__
// AddressSanitizer replaces glibc's allocator, which then has no such option.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitizedHeap = true;
#else
constexpr bool sanitizedHeap = false;
#endif
#else
constexpr bool sanitizedHeap = false;
#endif
#endif

// With glibc's allocator the setting must take effect: a block of a large model's
// size then comes from the heap, where the next model finds it again, instead of
// being mapped for it alone (glibc maps blocks from 128 KiB up by default).
TEST(ModelMemoryTest, LargeModelArraysComeFromTheHeap)
{
#ifdef __GLIBC__
    if (sanitizedHeap)
        GTEST_SKIP() << "the sanitizer's allocator has no such option";
    ASSERT_TRUE(keepModelMemoryInHeap());
    const size_t mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(1 << 20);
    ASSERT_NE(block, nullptr);
    const size_t mappedWith = mallinfo2().hblks;
    std::free(block);
    EXPECT_EQ(mappedWith, mappedBefore);
#else
    // Nothing to set: the program is told so.
    EXPECT_FALSE(keepModelMemoryInHeap());
#endif
}

// Threads started after the setting have the small stack, not the 8 MiB glibc
// would map for each from the main thread's limit.
TEST(ModelMemoryTest, ThreadsStartWithSmallStacks)
{
#ifdef __GLIBC__
    if (sanitizedHeap)
        GTEST_SKIP() << "the sanitizers' threads keep their larger stacks";
    ASSERT_TRUE(keepThreadStacksSmall());
    size_t stack = 0;
    std::thread([&stack] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
    }).join();
    EXPECT_GE(stack, threadStackBytes);
    EXPECT_LT(stack, 2 * threadStackBytes);
#else
    EXPECT_FALSE(keepThreadStacksSmall());
#endif
}

} // namespace
