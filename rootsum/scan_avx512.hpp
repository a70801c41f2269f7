#pragma once
// The AVX-512 layer of rootsum's fast scanner (scan_fast.cpp), at the
// avx512 level (isa.hpp); its functions carry the level's target attributes
// and run only where the processor has it:
// - classify: the bytes of a block compared straight into 64-bit masks;
// - convert: every token of a block at once, eight to a step, with no work
//   a token outside vector registers. The positions of the block's token
//   ends and starts are packed into byte lanes (VBMI2 compress); a permute
//   (VBMI) of the block and the one before it by the starts reads the
//   tokens' signs, and one by the ends sets each token's
//   last 16 bytes in a 16-byte slot, the bytes before its start cleared by
//   a mask made from its length; multiply-adds make pairs, fours and
//   eights, and the two halves are joined in 64-bit lanes;
// - decide: sixteen values at once, the choices made in masks.
// Cost: about 120 instructions a block of 64 bytes to classify and convert
// (for up to eight tokens; about 30 more for each further eight), and
// about four a value to decide, with a 64-bit load of the table a value;
// on the bench file about half the time of the AVX2 layer. Status:
// tested through scan_fast against scan_scalar (see there), and every
// 32-bit value through decide (a disabled test). Internal: not installed.

#include "scan_avx2.hpp"

namespace rootsum::simd {

struct avx512 : avx2 {
  static constexpr int lanes = 16;
  static constexpr bool converts_blocks = true;
  alignas(64) static constexpr char no_block[64] = {};
  alignas(64) static constexpr char iota_bytes[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                                      32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                                      48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  // start_index[c]: the permute of the block's own token starts (lanes 0
  // to 63 of its two tables) and the iota (64 to 127) that gives the starts
  // of the tokens that end in the block: the block's own with no carried
  // token (c = 0); for a token carried c bytes into it (1 to 16), that
  // token's start, iota lane 64 - c, and the block's own after it.
  alignas(64) static constexpr std::array<std::array<char, 64>, 17> start_index = [] {
    std::array<std::array<char, 64>, 17> t{};
    for (std::size_t c = 0; c <= 16; ++c) {
      for (std::size_t i = 0; i < 64; ++i) t[c][i] = static_cast<char>(c == 0 ? i : i == 0 ? 128 - c : i - 1);
    }
    return t;
  }();

  // The byte values classify and convert compare with, made once for a
  // scan and hidden from the compiler behind an empty asm: GCC would
  // otherwise make each anew in every block, a move and a broadcast from a
  // general register, two instructions of the 170 or so that a block
  // takes. Held in registers, they scan the bench file in 0.95 of the time
  // (and the start of the carried token comes from a table, not from two
  // more broadcasts).
  struct constants {
    __m512i space, tab, tab_span, plus, minus, zero, nine, sixteen, one;
    __m512i iota, place;  // byte i holds i, and 64 + i: its place in the window of convert
    __m512i top;          // 2^31 in 64-bit lanes
  };
  NUMTOOLS_TARGET_AVX512 static constants make_constants() {
    constants k{_mm512_set1_epi8(' '),
                _mm512_set1_epi8('\t'),
                _mm512_set1_epi8('\r' - '\t'),
                _mm512_set1_epi8('+'),
                _mm512_set1_epi8('-'),
                _mm512_set1_epi8('0'),
                _mm512_set1_epi8(9),
                _mm512_set1_epi8(16),
                _mm512_set1_epi8(1),
                _mm512_load_si512(iota_bytes),
                _mm512_add_epi8(_mm512_load_si512(iota_bytes), _mm512_set1_epi8(64)),
                _mm512_set1_epi64(std::int64_t{1} << 31)};
    asm("" : "+v"(k.space), "+v"(k.tab), "+v"(k.tab_span), "+v"(k.plus), "+v"(k.minus));
    asm("" : "+v"(k.zero), "+v"(k.nine), "+v"(k.sixteen), "+v"(k.one), "+v"(k.iota), "+v"(k.place), "+v"(k.top));
    return k;
  }

  // Bytes from lo to lo + span: one unsigned comparison after subtracting lo.
  NUMTOOLS_TARGET_AVX512 static __mmask64 in_range(__m512i c, __m512i lo, __m512i span) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, lo), span);
  }

  NUMTOOLS_TARGET_AVX512 static masks classify(const char* p, const constants& k) {
    const __m512i c = _mm512_loadu_si512(p);
    return {_mm512_cmpeq_epi8_mask(c, k.space) | in_range(c, k.tab, k.tab_span),
            _mm512_cmpeq_epi8_mask(c, k.plus) | _mm512_cmpeq_epi8_mask(c, k.minus), in_range(c, k.zero, k.nine)};
  }

  // The four-digit groups of the four tokens whose numbers fill the slots
  // of `token`: each slot the last 16 bytes of its token, those before its
  // start cleared.
  NUMTOOLS_TARGET_AVX512 static __m512i groups(__m512i token, __m512i end, __m512i length, __m512i digits_before,
                                               __m512i digits_here) {
    // The byte's place in its slot.
    const __m512i i = _mm512_and_si512(_mm512_load_si512(iota_bytes), _mm512_set1_epi8(15));
    // Byte i of a slot is the token's byte 16 - i from its end, and inside
    // the token where its length is more than 15 - i.
    const __m512i from = _mm512_add_epi8(_mm512_permutexvar_epi8(token, end), _mm512_sub_epi8(i, _mm512_set1_epi8(16)));
    const __mmask64 inside =
        _mm512_cmpgt_epi8_mask(_mm512_permutexvar_epi8(token, length), _mm512_sub_epi8(_mm512_set1_epi8(15), i));
    const __m512i d = _mm512_maskz_permutex2var_epi8(inside, digits_before, from, digits_here);
    const __m512i pairs = _mm512_maddubs_epi16(d, _mm512_set1_epi16(10 + (1 << 8)));
    return _mm512_madd_epi16(pairs, _mm512_set1_epi32(100 + (1 << 16)));
  }

  // The tokens that end in the block at `at`, whose bytes are all digits
  // but for a sign at a token's start, and none of those that start in the
  // block a bare sign: their values stored at `values` in order, signs
  // applied (8 slots a step, those past the last token 0), and their number
  // returned; or -1, with nothing taken, where one is longer than 16 bytes,
  // the carried one is a bare sign, or one has a magnitude of 2^31 or more,
  // for the checked path. A token carried from the block before starts
  // `carried` bytes before `at` (1 to 16), and closes at the first end; 0
  // for none.
  // `block_before` is the block before `at`, or no_block at the text's
  // start: its bytes are used only for a carried token.
  NUMTOOLS_TARGET_AVX512 static int convert(const char* at, const char* block_before, std::uint64_t starts,
                                            std::uint64_t ends, int carried, std::int32_t* values, const constants& k) {
    // Bytes 0 to 63 of the two-block window are the block before, 64 to 127
    // this one; digits to their values, and a sign, below '0', to 0.
    const __m512i here = _mm512_loadu_si512(at);
    const __m512i before = _mm512_loadu_si512(block_before);
    const __m512i digits_here = _mm512_subs_epu8(here, k.zero);
    const __m512i digits_before = _mm512_subs_epu8(before, k.zero);
    // Lane j: the window place of token j's end, and of its start (the
    // carried token's start shifted in as the first).
    const __m512i end = _mm512_maskz_compress_epi8(ends, k.place);
    const __m512i start =
        _mm512_permutex2var_epi8(_mm512_maskz_compress_epi8(starts, k.place),
                                 _mm512_load_si512(start_index[static_cast<std::size_t>(carried)].data()), k.iota);
    // Lengths from -127 to 79 as signed bytes; 0 or less in the lanes past
    // the last token, whose end is 0.
    const __m512i length = _mm512_sub_epi8(end, start);
    // Each token's first byte, a permute of the window by the starts: bit j
    // of `minus` says token j is negative. A token of one byte that is a
    // sign is a bare sign; only the carried one can be (the caller has
    // looked for those that lie in the block).
    const __m512i first = _mm512_permutex2var_epi8(before, start, here);
    const std::uint64_t minus = _mm512_cmpeq_epi8_mask(first, k.minus);
    const __mmask64 bare = _mm512_mask_cmpeq_epi8_mask(minus | _mm512_cmpeq_epi8_mask(first, k.plus), length, k.one);
    if ((_mm512_cmpgt_epi8_mask(length, k.sixteen) | bare) != 0) return -1;
    const int n = __builtin_popcountll(ends);  // at most 32
    // Byte lanes of slot j of a step hold j.
    const __m512i slot = _mm512_set_epi64(0x0303030303030303, 0x0303030303030303, 0x0202020202020202,
                                          0x0202020202020202, 0x0101010101010101, 0x0101010101010101, 0, 0);
    __mmask64 big = 0;
    for (int i = 0; i < n; i += 8) {
      // Slot j of the first half takes token i + 2j, of the second i + 2j + 1,
      // so that the joined values come out in order.
      const __m512i even = _mm512_add_epi8(_mm512_add_epi8(slot, slot), _mm512_set1_epi8(static_cast<char>(i)));
      const __m512i odd_tokens = _mm512_add_epi8(even, _mm512_set1_epi8(1));
      const __m512i quads = _mm512_packus_epi32(groups(even, end, length, digits_before, digits_here),
                                                groups(odd_tokens, end, length, digits_before, digits_here));
      const __m512i eights = _mm512_madd_epi16(quads, _mm512_set1_epi32(10000 + (1 << 16)));
      const __m512i high = _mm512_mul_epu32(eights, _mm512_set1_epi64(100000000));
      const __m512i magnitudes = _mm512_add_epi64(high, _mm512_srli_epi64(eights, 32));
      big |= _mm512_cmpge_epu64_mask(magnitudes, k.top);
      const __m256i m = _mm512_cvtepi64_epi32(magnitudes);
      const auto negative = static_cast<__mmask8>(minus >> i);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i),
                          _mm256_mask_sub_epi32(m, negative, _mm256_setzero_si256(), m));
    }
    return big != 0 ? -1 : n;
  }

  // As avx2::higher_base, sixteen values at once, the words split by
  // two-table permutes. The sixteen pairs of words are read one by one
  // (the compilers make of the loop lane extracts, 64-bit loads and
  // inserts): on the bench file that scans in 0.93 of the time that two
  // 64-bit gathers took, gathers being slow on some AVX-512 processors.
  NUMTOOLS_TARGET_AVX512 static __m512i higher_base(__m512i xs) {
    const __m512i h = _mm512_mullo_epi32(xs, _mm512_set1_epi32(static_cast<int>(power_table::factor)));
    alignas(64) std::uint32_t home[16];
    _mm512_store_si512(home, _mm512_srli_epi32(h, power_table::check_bits));
    alignas(64) std::uint64_t pairs[16];  // the words at each home and after it
    for (int i = 0; i < 16; ++i) std::memcpy(&pairs[i], &higher_powers.words[home[i]], sizeof pairs[i]);
    const __m512i p0 = _mm512_load_si512(pairs), p1 = _mm512_load_si512(pairs + 8);
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i at_home = _mm512_permutex2var_epi32(p0, even, p1);
    const __m512i after = _mm512_permutex2var_epi32(p0, _mm512_add_epi32(even, _mm512_set1_epi32(1)), p1);
    const __m512i tag = _mm512_srli_epi32(_mm512_slli_epi32(h, power_table::home_bits),
                                          power_table::home_bits - power_table::base_bits - 1);
    const __m512i no_base = _mm512_set1_epi32(power_table::no_base);
    const __m512i a = _mm512_min_epu32(_mm512_xor_si512(at_home, tag), no_base);
    const __m512i b = _mm512_min_epu32(_mm512_xor_si512(after, _mm512_or_si512(tag, no_base)), no_base);
    return _mm512_and_si512(_mm512_or_si512(a, b), _mm512_set1_epi32(power_table::no_base - 1));
  }

  // As sse2::decide, sixteen values at once, the choices made in masks (n a
  // multiple of 16; the array needs no alignment), but on values that carry
  // their signs, as this layer's scan stores them: without the leads (and
  // the three instructions for sixteen values that apply them) the scan of
  // the bench file takes 0.96 of the time. With `store`, each base is also
  // written to out[i] (no alignment needed).
  template <bool store = false>
  NUMTOOLS_TARGET_AVX512 static std::int64_t decide(const std::int32_t* x, int n, std::int64_t& sum,
                                                    std::int32_t* out = nullptr) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i low = zero, high = zero;
    std::int64_t nonpowers = 0;
    for (int i = 0; i < n; i += 16) {
      const __m512i xs = _mm512_loadu_si512(x + i);
      const __m512i b = higher_base(xs);
      const __m512i r = _mm512_cvttps_epi32(_mm512_add_ps(  // as nearest_root
          _mm512_sqrt_ps(_mm512_cvtepi32_ps(_mm512_max_epi32(xs, zero))), _mm512_set1_ps(0.5f)));
      const __mmask16 square = _mm512_cmpeq_epi32_mask(_mm512_mullo_epi32(r, r), xs);  // (as in sse2::decide)
      const __mmask16 other = _mm512_cmpeq_epi32_mask(b, zero);                        // no higher power
      const __mmask16 nonpower = static_cast<__mmask16>(other & ~square);
      const __m512i bases = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(b, other, r), nonpower, xs);
      if constexpr (store) _mm512_storeu_si512(out + i, bases);
      nonpowers += __builtin_popcount(nonpower);
      low = _mm512_add_epi32(low, _mm512_and_si512(bases, _mm512_set1_epi32(0xFFFF)));
      high = _mm512_add_epi32(high, _mm512_srai_epi32(bases, 16));
    }
    return nonpowers + sse2::add_up(quarters(low), quarters(high), _mm_setzero_si128(), sum);
  }
  NUMTOOLS_TARGET_AVX512 static __m128i quarters(__m512i v) {
    return _mm_add_epi32(_mm_add_epi32(_mm512_extracti32x4_epi32(v, 0), _mm512_extracti32x4_epi32(v, 1)),
                         _mm_add_epi32(_mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)));
  }
};

}  // namespace rootsum::simd
