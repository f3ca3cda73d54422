// Whether the sixteen-byte SSE2 paths of the core can be built here: every x86-64
// compiler, and 32-bit x86 with SSE2 switched on. Elsewhere the plain loops serve.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VELLINOR_SSE2 1
#endif

// Whether a thirty-two-byte AVX2 path can be built beside the SSE2 one and chosen when
// the processor runs: GCC and Clang on x86-64, whose target attribute builds one
// function for AVX2 in a program built for every x86-64.
#if defined(VELLINOR_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELLINOR_AVX2_DISPATCH 1
#endif
