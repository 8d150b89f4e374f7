#pragma once

namespace talvorin {

// The kernels' result records: three doubles each, returned by value and
// copied whole into a run's record.

struct LatencyResult {
  double ns = 0.0;        // nanoseconds per timed step
  double mlups = 0.0;     // timed steps per second, in millions
  double checksum = 0.0;  // final position plus the sum of the values read
};

struct StreamResult {
  double gbs = 0.0;       // GB/s (1e9 bytes), 24 bytes per element and pass
  double seconds = 0.0;   // fastest timed pass
  double checksum = 0.0;  // (a[n/2] + a[0]) + a[n-1] after the last pass
};

struct SimplexResult {
  double kips = 0.0;      // timed iterations per second, in thousands
  double seconds = 0.0;   // duration of the timed iterations
  double checksum = 0.0;  // the state's running checksum, warm-up included
};

}  // namespace talvorin
