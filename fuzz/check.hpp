#pragma once
// What every fuzz target checks of a refusal: a message on one line.

#include <cstdlib>
#include <string_view>

#include "messages.hpp"

inline void check_refusal(const numtools::error& e) {
  if (e.message.empty() || e.message.find('\n') != std::string_view::npos) std::abort();
}
