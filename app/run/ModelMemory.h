#pragma once

#include <cstddef>

// Every entry of a batch run allocates and frees one model's arrays. glibc would
// give the large ones back to the system after each entry and fault them in afresh
// for the next; keeping them in the heap halves the time of a large level set.
// Sets a process-wide allocator option: call once at start-up of each program.
// Returns whether the allocator took the setting: true with glibc's allocator,
// false where there is no such option (another C runtime, or a sanitizer's
// allocator in place of glibc's).
bool keepModelMemoryInHeap();

// Gives the pages of memory freed so far back to the system (glibc keeps them, with
// the setting above, until the process ends); nothing where there is no such call.
void giveBackFreedMemory();

// The stack of each thread the run starts (its workers, the listing, the writers):
// the size a Windows thread has, which every road of the run fits in. glibc would
// map the main thread's stack limit (8 MiB, usually) for each, and keeps the stacks
// of ended threads mapped for the next: under a limit of memory the stacks of a run
// of many jobs would take what the files converted one at a time after it need.
constexpr size_t threadStackBytes = size_t(1) << 20;
// Makes threadStackBytes the stack of every thread started from now on, where the
// C runtime lets a program set it (glibc, without a sanitizer); returns whether it
// took the setting.
// Call once at start-up, before the first thread.
bool keepThreadStacksSmall();
