// Provisional terminal: standard output only, no key wait. To be replaced.
#include <unistd.h>

#include "platform/terminal.h"

namespace orbelin {

namespace {

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() : input_(::isatty(0) == 1), output_(::isatty(1) == 1) {}
  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(1, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void set_echo(bool) override {}
  void wait_for_key() override {}

 private:
  bool input_;
  bool output_;
};

}  // namespace

Terminal& posix_terminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace orbelin
