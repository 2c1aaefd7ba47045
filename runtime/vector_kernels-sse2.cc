// The byte classifications built for SSE2, part of every x86-64 CPU.
#include "runtime/vector-sse2.h"
#include "runtime/vector_kernels-generic.h"
