#pragma once
// The x86 intrinsics, for code that picks its instructions at run time, and
// the target attributes of the functions of each level above the x86-64
// baseline (isa.hpp): exactly the instructions that features_here()
// (isa.cpp) checks for the level, so that a function built for a level runs
// only where the processor has all it may use. No code of its own; the
// layers that use it are checked against their scalar paths at every level
// the machine has.
//
// GCC 12 warns that the AVX-512 intrinsics' own undefined vectors (made by
// initialising a variable with itself) are or may be used uninitialized, at
// their lines in its headers: the warnings are off for those lines alone.
#include "isa.hpp"

#if !NUMTOOLS_X86_LAYERS
#error "only the x86 layers, built with NUMTOOLS_X86_LAYERS, use the x86 intrinsics"
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#define NUMTOOLS_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define NUMTOOLS_TARGET_AVX512 \
  __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512dq,avx512vl,avx512cd,avx512vbmi,avx512vbmi2")))
