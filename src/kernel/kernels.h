// The kernels themselves, each a table of its operations; only kernel.cpp, which chooses among
// them, and the kernels' own files include this.
#pragma once

#include "kernel/kernel.h"

namespace orbelin {

// Each kernel's operations, one table in the kernel's own file. Only the portable kernel is in
// every build; the others where their processor's instructions can be compiled.
extern const KernelOps kPortableKernel;

#if defined(__x86_64__) && !defined(ORBELIN_PORTABLE_KERNEL)
#define ORBELIN_BUILD_AVX2 1
// What every function of the AVX2 kernel is compiled for: AVX2 and the bit instructions that
// make the keyword count shorter. kernel_ops checks the processor for each of them.
#define ORBELIN_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
extern const KernelOps kAvx2Kernel;
#endif

#if defined(__aarch64__) && !defined(ORBELIN_PORTABLE_KERNEL)
#define ORBELIN_BUILD_NEON 1
extern const KernelOps kNeonKernel;
#endif

}  // namespace orbelin
