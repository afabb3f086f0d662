// NSThread's thread priority, on the scheduler's nice values. The platform's
// scale runs from 0.0 (lowest) to 1.0; 0.5 is a thread's normal priority.
// Each Linux thread has its own nice value, so the change applies to the
// calling thread only.
//
//   layer::desktop::setThreadPriority(0.1);   // a background worker
//
// Mapping: 0.5 and above is the process's own nice value (the one it was
// started with; raising a thread above it would need privileges a desktop
// program does not have); below 0.5 the nice value rises linearly to 19 at 0.0.
#pragma once

namespace layer::desktop {

// The nice value `priority` maps to when the process's own nice value is
// `processNice` (values outside 0..1 are clamped).
int niceValueForPriority(double priority, int processNice);

// Sets the calling thread's nice value for `priority`. False, with nothing
// changed, for NaN or when the system refuses the change (an unprivileged
// thread may not lower its nice value again once raised).
bool setThreadPriority(double priority);

}  // namespace layer::desktop
