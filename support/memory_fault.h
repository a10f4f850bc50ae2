// A test seam: make the Nth heap allocation fail, as the file fault seam
// does for file operations. Counted are OrvelLocalMalloc and FarMalloc, so
// every MemoryBase object and every text buffer of the system; the message
// cache's manager, which makes room by evicting, is not.
#pragma once

// The nth allocation (1-based, counted from now) answers null; 0 disarms.
void MemoryFailNth(int nth);
// Allocations counted since the seam was last armed or reset.
int MemoryAllocationsSeen();
// Disarms the seam and resets the count.
void MemoryFaultReset();
// Called by the allocators: true when this allocation must fail.
bool MemoryShouldFail();
