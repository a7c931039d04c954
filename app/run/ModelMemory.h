#pragma once

// Every entry of a batch run allocates and frees one model's arrays. glibc would
// give the large ones back to the system after each entry and fault them in afresh
// for the next; keeping them in the heap halves the time of a large level set.
// Sets a process-wide allocator option: call once at start-up of each program.
// Returns whether the allocator took the setting: true with glibc's allocator,
// false where there is no such option (another C runtime, or a sanitizer's
// allocator in place of glibc's).
bool keepModelMemoryInHeap();
