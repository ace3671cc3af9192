// Giving time back to a multitasker while the module waits for keys.
#pragma once

namespace lightbar {

enum class Multitasker : int {
  None = 0,
  Windows = 1,
  Os2 = 2,
  Os2Vdm = 3,
  DesqView = 4,
};

// Probes in a fixed order and stores the first kind that answers; returns its short name.
const char* DetectMultitasker();
void ReleaseTimeSlice();
Multitasker StoredMultitasker();
// Back to the state of a freshly loaded module.
void ResetMultitasker();

}  // namespace lightbar
