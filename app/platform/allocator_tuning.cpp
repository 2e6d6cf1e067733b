/*
 * Turns off glibc's fastbins; with another C library it does nothing.
 */
#include "app/platform/allocator_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocatorForLargeNotes() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
#endif
}
