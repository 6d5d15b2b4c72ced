#pragma once

// Sets how the C library's allocator treats large blocks; called once at start, before any thread.
void SetHeapPolicy();
