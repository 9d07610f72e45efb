// A terminal for tests: it records what is written to it and reads no key. Standard input and
// output count as terminals only when the test says so.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace orbelin::testing {

class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(bool is_terminal = false) : is_terminal_(is_terminal) {}
  bool input_is_terminal() const override { return is_terminal_; }
  bool output_is_terminal() const override { return is_terminal_; }
  bool colour_wanted() const override { return colour; }
  void write(std::string_view bytes) override { written += bytes; }
  void set_echo(bool) override {}
  void wait_for_key() override {}

  std::string written;
  bool colour = true;  // false: as with NO_COLOR set

 private:
  bool is_terminal_;
};

}  // namespace orbelin::testing
