// The core's own log2, sine and cosine, computed by series instead of the
// platform's maths library, so that pitch frames and the calibration's
// clicks come out the same on every platform and compiler.
#pragma once

namespace vn {

// Base-2 logarithm. x <= 0 gives -infinity, NaN gives NaN. Any thread.
double log2_serie(double x);

// Sine and cosine of x radians (any finite x; non-finite gives NaN).
// Any thread, real-time safe.
double seno(double x);
double coseno(double x);

}  // namespace vn
