#pragma once

// Lowers the calling thread's priority by `steps` nice levels, up to the lowest; nothing when
// steps is 0 or less, or when the system refuses. Threads it starts afterwards inherit the
// lower priority: Linux keeps a nice value per thread.
void LowerThisThreadPriority(int steps);
