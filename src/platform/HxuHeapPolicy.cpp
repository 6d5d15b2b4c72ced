#include "platform/HxuHeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void SetHeapPolicy()
{
#if defined(__GLIBC__)
    // A flood passes through blocks of a few hundred KB to several MB (hand-overs between the
    // threads, appends to the receive view). glibc raises its mmap threshold to the size of each
    // large block freed, up to 32 MB, and from then on serves such blocks from the heap and keeps
    // up to twice that size of freed memory there. Memory under a flood then settled some 50 MB
    // above what is in use. A fixed threshold gives every large block back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
