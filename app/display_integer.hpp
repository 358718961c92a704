#pragma once

#include "console/run_time_error.hpp"

namespace vantorel {

// The whole number a display operation takes for a single-precision value:
// rounded half to even; beyond the 16-bit range the conversion overflows.
int toDisplayInteger(float value, ErrorLocation where);

}  // namespace vantorel
