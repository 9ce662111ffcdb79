#pragma once

// Work on a thread of its own (a scan, an export, thumbnails) gives way to the thread that draws the
// window: on two cores, a scan's readers at the same priority take the window's turn often enough to
// freeze it for a tenth of a second. Threads started from a lowered thread inherit its priority.

// Lowers the calling thread's scheduling priority by a few steps; nothing happens where that fails.
void LowerCurrentThreadPriority();

// The calling thread's nice value (higher is lower priority).
int GetCurrentThreadNice();
