// The detection of the processor's instruction sets and the one chosen
// level (isa.hpp): what NUMTOOLS_ISA, or NUMTOOLS_SCAN, asks for, checked
// against what the processor has. Cost: a few cpuid reads and string
// compares, once a process. Checked: tests/rootsum_test.cpp (every value
// on processors of each kind, the refusals of both programs).

#include "isa.hpp"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace numtools {

namespace {

struct level_info {
  const char* name;
  isa_level level;
  const char* instructions;  // what a refusal says the level asks for
};
constexpr level_info levels[] = {{"avx512", isa_level::avx512, "AVX-512 with VBMI2"},
                                 {"avx2", isa_level::avx2, "AVX2 and BMI2"},
                                 {"sse2", isa_level::sse2, "SSE2"},
                                 {"scalar", isa_level::scalar, ""}};

bool runs(cpu_features f, isa_level level) {
  switch (level) {
    case isa_level::avx512: return f.avx512;
    case isa_level::avx2: return f.avx2;
    case isa_level::sse2: return f.sse2;
    case isa_level::scalar: break;
  }
  return true;
}

isa_level widest(cpu_features f) {
  return f.avx512 ? isa_level::avx512 : f.avx2 ? isa_level::avx2 : f.sse2 ? isa_level::sse2 : isa_level::scalar;
}

// What the environment asks for: the variable read (null for neither), its
// value, and the level the value names (null for none).
struct request {
  const char* variable = nullptr;
  const char* value = nullptr;
  const level_info* named = nullptr;
};

request read_request(const char* isa, const char* scan) {
  request r;
  if (isa != nullptr && *isa != '\0') {
    r = {"NUMTOOLS_ISA", isa};
  } else if (scan != nullptr && *scan != '\0') {
    r = {"NUMTOOLS_SCAN", scan};
  } else {
    return r;
  }
  for (const level_info& l : levels) {
    if (std::strcmp(r.value, l.name) == 0) r.named = &l;
  }
  return r;
}

}  // namespace

const char* isa_name(isa_level level) noexcept {
  for (const level_info& l : levels) {
    if (l.level == level) return l.name;
  }
  return "scalar";
}

cpu_features features_here() noexcept {
  cpu_features f;
#if defined(__x86_64__)
  __builtin_cpu_init();  // this may run before the constructors that set up the checks
  f.sse2 = __builtin_cpu_supports("sse2");
  // The same instructions as NUMTOOLS_TARGET_AVX2 and NUMTOOLS_TARGET_AVX512
  // (intrinsics.hpp) allow a level's functions.
  f.avx2 = f.sse2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2");
#endif
  return f;
}

std::variant<isa_level, std::string> choose_isa(const char* isa, const char* scan, cpu_features f,
                                                bool with_x86_layers) {
  const request r = read_request(isa, scan);
  const cpu_features built = with_x86_layers ? f : cpu_features{};
  if (r.variable == nullptr) return widest(built);
  const std::string setting = std::string(r.variable) + "=" + r.value;
  if (r.named == nullptr) return setting + " is none of avx512, avx2, sse2 and scalar";
  if (runs(built, r.named->level)) return r.named->level;
  const std::string asks = setting + " asks for " + r.named->instructions;
  // Where the processor has the level, the build is what lacks it; on any
  // other processor (one that is no x86-64, too) the refusal is the same
  // with the layers or without.
  if (runs(f, r.named->level)) return asks + ", which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)";
  return asks + ", which this processor lacks";
}

std::optional<std::string> isa_choice_error() {
  auto chosen = choose_isa(std::getenv("NUMTOOLS_ISA"), std::getenv("NUMTOOLS_SCAN"), features_here());
  if (auto* why = std::get_if<std::string>(&chosen)) return std::move(*why);
  return std::nullopt;
}

namespace {
// The levels this build can run here: those of the processor that the
// build has code for.
cpu_features runnable_here() noexcept { return x86_layers ? features_here() : cpu_features{}; }
}  // namespace

// The same choice as choose_isa, made without forming a message.
const isa_level detail::chosen_level = [] {
  const cpu_features f = runnable_here();
  const request r = read_request(std::getenv("NUMTOOLS_ISA"), std::getenv("NUMTOOLS_SCAN"));
  return r.named != nullptr && runs(f, r.named->level) ? r.named->level : widest(f);
}();

std::vector<isa_level> levels_here() {
  const cpu_features f = runnable_here();
  std::vector<isa_level> here;
  for (auto l = std::rbegin(levels); l != std::rend(levels); ++l) {
    if (runs(f, l->level)) here.push_back(l->level);
  }
  return here;
}

}  // namespace numtools
