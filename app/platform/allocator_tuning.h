#pragma once

// The C library's allocator as the app wants it; called once, first thing in main.
//
// A large note's text is built on one thread and freed on another (a save's write, a sync's push).
// The allocator then keeps the freed small pieces in per-size lists until a larger allocation on
// the window's thread sweeps all of them together: tens of milliseconds on the window's thread after
// every save of a large note. Without those lists, pieces are merged as they are freed, on the
// thread that frees them.
void tuneAllocatorForLargeNotes();
