// The kernels themselves, one namespace per implementation; only kernel.cpp, which chooses
// among them, and the kernels' own files include this.
#pragma once

#include "kernel/kernel.h"

namespace orbelin::portable {
LineByteMasks line_byte_masks(const char* block);
void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found);
const char* skip_nuls(const char* from, const char* end);
const char* plain_chunks_end(const char* from, const char* end, const char* line_start);
void count_keywords(const KeywordTables& tables, std::string_view text,
                    std::span<std::uint64_t> counts);
}  // namespace orbelin::portable

#if defined(__x86_64__) && !defined(ORBELIN_PORTABLE_KERNEL)
#define ORBELIN_BUILD_AVX2 1
// What every function of the AVX2 kernel is compiled for: AVX2 and the bit instructions that
// make the keyword count shorter. kernel_ops checks the processor for each of them.
#define ORBELIN_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
namespace orbelin::avx2 {
LineByteMasks line_byte_masks(const char* block);
void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found);
const char* skip_nuls(const char* from, const char* end);
const char* plain_chunks_end(const char* from, const char* end, const char* line_start);
void count_keywords(const KeywordTables& tables, std::string_view text,
                    std::span<std::uint64_t> counts);
}  // namespace orbelin::avx2
#endif

#if defined(__aarch64__) && !defined(ORBELIN_PORTABLE_KERNEL)
#define ORBELIN_BUILD_NEON 1
namespace orbelin::neon {
LineByteMasks line_byte_masks(const char* block);
void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found);
const char* skip_nuls(const char* from, const char* end);
const char* plain_chunks_end(const char* from, const char* end, const char* line_start);
void count_keywords(const KeywordTables& tables, std::string_view text,
                    std::span<std::uint64_t> counts);
}  // namespace orbelin::neon
#endif
