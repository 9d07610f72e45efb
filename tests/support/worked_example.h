// The worked example's files under tests/data/worked_example: ORBELIN.CFG, BBS/CALLERS.LOG and
// the expected/ outputs.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace orbelin::testing {

// The bytes of a file of the worked example, by its path below the example's folder.
inline std::string worked_example(const std::string& relative) {
  return read_file(std::string(ORBELIN_TEST_DATA) + "/worked_example/" + relative);
}

}  // namespace orbelin::testing
