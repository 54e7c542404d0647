#pragma once

namespace kavrel {

/// Lowers the calling thread's priority below the user interface's, once per thread: background
/// work (decoding pictures, writing downloads) then gives way when both want the processor, since
/// a frame is due within milliseconds and the background work is not. On Linux each thread has a
/// nice value of its own, and Qt's thread priorities change nothing under the default policy.
void yieldToUserInterface();

} // namespace kavrel
