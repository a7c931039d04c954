#include "HeapBudget.h"

#include <cstdio>
#include <cstdlib>

#include "FuzzBody.h"

#if !defined(__has_feature) || !__has_feature(address_sanitizer)
#error "the fuzz targets are built with -fsanitize=address: the heap budget needs its hooks"
#endif
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace {

// Heap watched while one input is handled. The hooks run inside every malloc and
// free of the process; they only count while `active` is set.
struct Budget {
    bool active = false;
    size_t limit = 0;
    size_t live = 0;
    size_t largest = 0;
    size_t peak = 0;
};

Budget budget;

void onMalloc(const volatile void*, size_t size)
{
    if (!budget.active)
        return;
    budget.live += size;
    if (size > budget.largest)
        budget.largest = size;
    if (budget.live > budget.peak)
        budget.peak = budget.live;
    if (size > budget.limit || budget.live > budget.limit) {
        budget.active = false;
        std::fprintf(stderr,
                     "==wextil fuzz== heap beyond the budget of %zu Byte: block of %zu Byte, "
                     "%zu Byte held\n",
                     budget.limit, size, budget.live);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

void onFree(const volatile void* block)
{
    if (!budget.active || !block)
        return;
    size_t size = __sanitizer_get_allocated_size(block);
    // A block from before the input was started is not counted.
    budget.live = size < budget.live ? budget.live - size : 0;
}

} // namespace

void HeapBudget::start(size_t inputSize, size_t fixed)
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!hooked)
        finding("malloc hooks installed", 0, 1);
    budget = Budget{};
    budget.limit = perInputByte * inputSize + allowance + fixed;
    budget.active = true;
}

HeapBudget::Figures HeapBudget::stop()
{
    budget.active = false;
    return Figures{budget.largest, budget.peak};
}
