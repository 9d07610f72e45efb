// A kernel's table of operations when its processor needs no target of its own: the generic
// line rules and keyword count over its Vector and its block functions, as they are.
#pragma once

#include "kernel/generic/keyword_count.h"
#include "kernel/generic/line_rules.h"
#include "kernel/kernel.h"

namespace orbelin::generic {

template <class V, LineByteMasks (*LineMasks)(const char*),
          void (*KeywordBlocks)(const char*, std::size_t, const PrefixTables&, KeywordBlock*)>
constexpr KernelOps operations(Kernel kernel, std::string_view name) {
  return {kernel,
          name,
          LineMasks,
          KeywordBlocks,
          skip_nuls<V>,
          plain_chunks_end<V>,
          count_keywords<KeywordBlocks>};
}

}  // namespace orbelin::generic
