#pragma once
// kthsmooth's query as the program asks it: the K-th largest candidate of
// N, or why there is none, from numbers or from the program's input. The
// candidates of N are the integers M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N, Omega(M) being the number of
// prime factors of M counted with multiplicity. The library's interface is
// numtools/kthsmooth.hpp, included here; this adds the answers as errors
// rather than exceptions. Internal: not part of the installed interface.

#include <cstdint>
#include <string>
#include <variant>

#include "messages.hpp"
#include "token_reader.hpp"
#include "numtools/kthsmooth.hpp"

namespace kthsmooth {

using numtools::error;

// The K-th largest candidate of N, K <= 1 asking for the largest, or why
// there is none ("there are only 13 candidates for N=20").
std::variant<std::int64_t, error> query(std::int64_t n, std::int64_t k);

// Reads N and K (the first two tokens; a missing K means K = 0, and K <= 1
// asks for the largest candidate) and answers, or says why there is no answer.
std::variant<std::int64_t, error> solve(numtools::token_reader& in);

}  // namespace kthsmooth
