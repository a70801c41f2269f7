#pragma once
// The x87 control word, for the work done in extended precision: a guard
// that sets precision control to 64 bits and rounding to nearest and puts
// the caller's word back when it goes out of scope. A program's x87 starts
// so (Linux, and MinGW's startup code), but a host may run with 53-bit
// precision (the Windows x64 default outside MinGW's runtime, a JIT, a
// library that set it), and the answer must be the 64-bit one inside it.
// The exception masks stay the caller's.
//
// <fenv.h> has no portable way to set the precision control (glibc's
// <fpu_control.h> and the Windows runtime's _controlfp each have one of
// their own), so this is fnstcw and fldcw, for GCC and Clang on i386 and
// x86-64, Linux and MinGW alike; on other processors there is no x87 and
// the guard does nothing.
//
// The compiler does not order floating-point arithmetic after an asm
// statement that does not use it: keep() passes a value through one, so
// that it is computed before the guard ends (and read after it starts).
//
// Cost: one fnstcw and two fldcw a guard, a few tens of cycles.
// Checked by extended_test (HardwarePath): under a 53-bit control word the
// answer is the 64-bit one and the word is put back; without the guard
// that test fails.

#include <cstdint>

namespace powereq {

class x87_precision_guard {
 public:
  static constexpr std::uint16_t precision_mask = 0x0300, precision_64 = 0x0300;
  static constexpr std::uint16_t rounding_mask = 0x0c00;  // 00: to nearest

#if defined(__i386__) || defined(__x86_64__)
  x87_precision_guard() noexcept {
    __asm__ volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    const auto word = static_cast<std::uint16_t>((saved_ & ~(precision_mask | rounding_mask)) | precision_64);
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
  }
  ~x87_precision_guard() { __asm__ volatile("fldcw %0" : : "m"(saved_) : "memory"); }

  template <class T>
  static void keep(T& value) noexcept {
    __asm__ volatile("" : "+m"(value) : : "memory");
  }
  static std::uint16_t control_word() noexcept {
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
  }
  static void set_control_word(std::uint16_t word) noexcept { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

 private:
  std::uint16_t saved_ = 0;

 public:
#else
  x87_precision_guard() noexcept = default;
  template <class T>
  static void keep(T&) noexcept {}
#endif
  x87_precision_guard(const x87_precision_guard&) = delete;
  x87_precision_guard& operator=(const x87_precision_guard&) = delete;
};

}  // namespace powereq
