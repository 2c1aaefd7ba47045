// The byte classifications built for NEON, part of every AArch64 CPU: used
// wherever this build runs, with no question to the CPU.
#include "runtime/vector-neon.h"
#include "runtime/vector_kernels-generic.h"
