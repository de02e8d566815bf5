#pragma once

// What every benchmark prints besides its times.
namespace benchsupport {

// The process's peak resident memory (VmHWM) in KiB; -1 when unknown.
long peakKiB();

} // namespace benchsupport
