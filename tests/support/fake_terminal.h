// A terminal for tests: it records what is written to it (to standard output and to standard
// error) and, in place of waiting for a key, marks the wait in what it recorded. Standard input and
// output count as terminals only when the test says so.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace orbelin::testing {

class FakeTerminal final : public Terminal {
 public:
  // Standard input and output both terminals, or both not.
  explicit FakeTerminal(bool is_terminal = false) : FakeTerminal(is_terminal, is_terminal) {}
  FakeTerminal(bool input_is_terminal, bool output_is_terminal)
      : input_is_terminal_(input_is_terminal), output_is_terminal_(output_is_terminal) {}
  bool input_is_terminal() const override { return input_is_terminal_; }
  bool output_is_terminal() const override { return output_is_terminal_; }
  bool colour_wanted() const override { return colour; }
  bool error_is_terminal() const override { return error_is_terminal_here; }
  void write(std::string_view bytes) override { written += bytes; }
  // What goes to standard error: into `written` too when it is this terminal, marked as such.
  void write_error(std::string_view bytes) override {
    errors += bytes;
    if (error_is_terminal_here) written += "<error>" + std::string(bytes) + "</error>";
  }
  void hand_back_below(int row) override { hand_back_row = row; }
  void set_echo(bool) override {}
  // Returns at once, with "<key>" in `written` where the key press would be.
  void wait_for_key() override {
    written += "<key>";
    errors_before_key = errors;
  }

  std::string written;
  std::string errors;
  std::string errors_before_key;  // what standard error had been given when the key was awaited
  bool colour = true;             // false: as with NO_COLOR set
  bool error_is_terminal_here = false;  // standard error is this terminal
  int hand_back_row = 26;               // as last told by hand_back_below

 private:
  bool input_is_terminal_;
  bool output_is_terminal_;
};

}  // namespace orbelin::testing
