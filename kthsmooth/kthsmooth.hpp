#pragma once
// The k-th largest member of the candidate set of N: the integers M >= 2 whose
// largest prime factor q is below 128 and satisfies q^Omega(M) <= N, Omega(M)
// being the number of prime factors of M counted with multiplicity. The
// public interface is in numtools/kthsmooth.hpp; this adds the program's
// reading of its input.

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
