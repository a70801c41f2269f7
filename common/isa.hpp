#pragma once
// The instruction sets the programs run on: one detection of what the
// processor offers and one chosen level, which every place that picks its
// instructions at run time follows (rootsum's block scanner, the decimal
// lines of the listing, the listing sort's running sum). The level is the
// one NUMTOOLS_ISA names, or where that is unset or empty the one
// NUMTOOLS_SCAN names (its old name, kept for one release), or else the
// widest the processor has. A place runs its widest layer that needs no
// more than the chosen level; at scalar every place runs its plain C++ path.
//
// Cost: the detection and the parse run once a process, before main; after
// them chosen_isa() is one load, made once a call of a dispatched function (a
// block of text, a batch of lines, a bucket). Checked: choose_isa on every
// value and kind of processor, and the programs' refusals
// (tests/rootsum_test.cpp); the programs at every level here against the
// scalar level (tests/rootsum_test.cpp, tests/kthsmooth_test.cpp).

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// NUMTOOLS_X86_LAYERS, set by the build (the CMake option of that name), is
// 1 where the SSE2, AVX2 and AVX-512 layers are compiled in, x86-64 only,
// and 0 where only the scalar level is.
#if !defined(NUMTOOLS_X86_LAYERS)
#error "NUMTOOLS_X86_LAYERS comes with numtools_common: link it"
#elif NUMTOOLS_X86_LAYERS && !defined(__x86_64__)
#error "the x86 layers are x86-64 code: configure with -DNUMTOOLS_X86_LAYERS=OFF"
#endif

namespace numtools {

inline constexpr bool x86_layers = NUMTOOLS_X86_LAYERS != 0;

// The levels in order, each needing the instructions of those before it:
// scalar, none beyond the C++ compiler's; sse2, the x86-64 baseline; avx2,
// AVX2 with BMI, BMI2 and POPCNT; avx512, AVX-512 F, BW, DQ, VL, CD, VBMI
// and VBMI2 besides.
enum class isa_level : unsigned char { scalar, sse2, avx2, avx512 };

// The level's name as NUMTOOLS_ISA spells it: "scalar", "sse2", "avx2",
// "avx512".
const char* isa_name(isa_level level) noexcept;

// The levels above scalar that a processor can run.
struct cpu_features {
  bool sse2 = false, avx2 = false, avx512 = false;
};

// This processor's, whether or not this build has code for them (none on a
// processor that is no x86-64).
cpu_features features_here() noexcept;

// The level that NUMTOOLS_ISA's value `isa` and NUMTOOLS_SCAN's value `scan`
// (null or empty when unset) ask for on a processor with `f`, in a build
// with or without the x86 layers, or why it cannot be had, naming the
// variable that was read: a name that is no level, a level the build has
// no code for where the processor has it, or one the processor cannot run
// (so on a processor without the x86 levels, a build without the layers
// refuses them as one with the layers does). NUMTOOLS_ISA is read when
// it is set, NUMTOOLS_SCAN only when it is not; with neither, the widest of
// f that the build has.
std::variant<isa_level, std::string> choose_isa(const char* isa, const char* scan, cpu_features f,
                                                bool with_x86_layers = x86_layers);

// Why the environment's choice cannot be followed here, if it cannot.
std::optional<std::string> isa_choice_error();

namespace detail {
// Set by isa.cpp's initialiser; until that has run, zero: scalar, which runs
// anywhere and gives the same output.
extern const isa_level chosen_level;
}  // namespace detail

// The level every dispatch point follows: the environment's choice, or the
// widest here where there is none or it cannot be followed (a program
// refuses those first; the library, which has no main, takes the widest).
inline isa_level chosen_isa() noexcept { return detail::chosen_level; }

// The levels this processor can run, scalar first.
std::vector<isa_level> levels_here();

}  // namespace numtools
