// PLAVEX_ALSO_FOR_AVX2 marks a hot pixel loop to be compiled twice, for the
// x86-64 baseline and for AVX2, the loader picking the one the processor
// runs. The baseline's SSE2 has no 32-bit min and max and no byte shuffle,
// so loops that clamp samples or interleave channels stay scalar there; with
// AVX2 they run five to seven times faster.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define PLAVEX_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define PLAVEX_ALSO_FOR_AVX2
#endif
