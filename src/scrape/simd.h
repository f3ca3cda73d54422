// Whether the sixteen-byte SSE2 paths of the core can be built here: every x86-64
// compiler, and 32-bit x86 with SSE2 switched on. Elsewhere the plain loops serve.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VELLINOR_SSE2 1
#endif
