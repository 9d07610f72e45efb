#include "kernel/kernel.h"

#include "kernel/kernels.h"

#ifdef ORBELIN_BUILD_AVX2
#include <cpuid.h>
#endif

namespace orbelin {

namespace {

#ifdef ORBELIN_BUILD_AVX2
// LZCNT, which not every compiler's __builtin_cpu_supports names: bit 5 of ECX in CPUID leaf
// 80000001h.
bool has_lzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

// ORBELIN_AVX2_TARGET (kernels.h): AVX2 and the bit instructions that every AVX2 processor but a
// rare few has. Asked once: CPUID is slow where a hypervisor answers it.
bool avx2_runs_here() {
  static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                           has_lzcnt();
  return runs;
}
#endif

}  // namespace

void fill_prefix_bytes(PrefixTables& tables) {
  // Byte 0x43 gets low[i][3] & high[i][4]: the buckets that allow both of its halves at place i.
  for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      tables.bytes[i][byte] = tables.low[i][byte & 0x0F] & tables.high[i][byte >> 4];
    }
  }
}

const KernelOps* kernel_ops(Kernel kernel) {
  switch (kernel) {
    case Kernel::kPortable:
      return &kPortableKernel;
    case Kernel::kAvx2:
#ifdef ORBELIN_BUILD_AVX2
      if (avx2_runs_here()) return &kAvx2Kernel;
#endif
      return nullptr;
    case Kernel::kNeon:
#ifdef ORBELIN_BUILD_NEON
      return &kNeonKernel;  // every AArch64 processor has NEON
#else
      return nullptr;
#endif
  }
  return nullptr;
}

const KernelOps& chosen_kernel() {
  static const KernelOps& chosen = []() -> const KernelOps& {
    for (const Kernel kernel : {Kernel::kAvx2, Kernel::kNeon}) {
      if (const KernelOps* ops = kernel_ops(kernel)) return *ops;
    }
    return kPortableKernel;
  }();
  return chosen;
}

std::vector<const KernelOps*> runnable_kernels() {
  std::vector<const KernelOps*> kernels;
  for (const Kernel kernel : {Kernel::kPortable, Kernel::kAvx2, Kernel::kNeon}) {
    if (const KernelOps* ops = kernel_ops(kernel)) kernels.push_back(ops);
  }
  return kernels;
}

}  // namespace orbelin
