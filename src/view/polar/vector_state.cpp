#include "vector_state.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

namespace {

// Compiled for AVX on its own, so that the rest of the program runs on any x86-64.
__attribute__((target("avx"))) void zeroUpper() { _mm256_zeroupper(); }

}  // namespace

void clearUpperVectorState() {
  // Also true only where the system saves the vector registers' upper halves.
  static const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  if (hasAvx) zeroUpper();
}

#else

void clearUpperVectorState() {}

#endif
