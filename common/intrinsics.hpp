#pragma once
// The x86 intrinsics, for code that picks its instructions at run time.
//
// GCC 12 warns that the AVX-512 intrinsics' own undefined vectors (made by
// initialising a variable with itself) are or may be used uninitialized, at
// their lines in its headers: the warnings are off for those lines alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
