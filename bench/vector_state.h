#pragma once
// The state of the vector registers' upper halves, which Qt's own 256-bit code leaves in use
// and which code of ours pays for while it lasts when it is compiled to the legacy encoding.
// The helpers do nothing on a processor without the instructions they need.

#include <cpuid.h>
#include <immintrin.h>

namespace tavoline::bench {

// XGETBV with ECX = 1 (XINUSE) exists when CPUID leaf 0Dh, subleaf 1 sets EAX bit 2.
inline bool can_read_vector_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(0x0d, 1, &eax, &ebx, &ecx, &edx) && (eax & (1u << 2)) != 0;
}

// 1 while the upper halves of the 256-bit registers hold data (XINUSE bit 2), 0 when they are
// clean, -1 when the processor cannot tell.
inline int upper_halves_in_use() {
    if (!can_read_vector_state()) return -1;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1u));
    return (low >> 2) & 1u;
}

__attribute__((target("avx"))) inline void zero_upper_avx() { _mm256_zeroupper(); }

// What a clean thread starts with: VZEROUPPER where the processor has it.
inline void clear_upper_halves() {
    static const bool has_avx = __builtin_cpu_supports("avx");
    if (has_avx) zero_upper_avx();
}

// Leaves the upper halves in use, as a 256-bit routine that returns without VZEROUPPER does.
// Compiled without AVX: in code compiled with it the compiler clears the halves again.
__attribute__((target("no-avx"), noinline)) inline void fill_upper_halves() {
    static const bool has_avx = __builtin_cpu_supports("avx");
    static const double one = 1.0;
    if (has_avx) __asm__ volatile("vbroadcastsd %0, %%ymm15" : : "m"(one) : "xmm15");
}

}  // namespace tavoline::bench
