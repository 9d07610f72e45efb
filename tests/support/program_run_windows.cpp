// run_program_in on Windows: CreateProcessW in the directory, standard input from NUL and
// standard output and error into files. The limits and the other user of the POSIX runner have
// no counterpart here: a test that asks for them fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/windows/wide.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {

namespace {

using orbelin::windows::wide;

// One argument as the C runtime's parser reads it back: quoted, with backslashes before a quote
// doubled.
std::wstring quoted_argument(const std::wstring& argument) {
  // Backslashes alone need no quoting, since the parser takes them literally unless a quote
  // follows. An empty argument must be quoted or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, n
    // of them become 2n + 1, the last one escaping the quote: a\"b gives "a\\\"b". Before anything
    // else they are written as they were.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The environment block: this process's variables, those of `added` replacing their names.
std::wstring environment_block(const std::vector<std::string>& added) {
  std::vector<std::wstring> variables;
  wchar_t* own = ::GetEnvironmentStringsW();
  // The block is a run of null-terminated entries closed by an empty one, which ends the loop.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring_view variable(entry);
    // The search starts at 1 because Windows keeps entries such as =C:=C:\work, whose names begin
    // with an equals sign.
    const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& other) {
      const std::wstring wide_other = wide(other);
      // Names are compared without regard to case, as Windows does, so an added Path replaces
      // PATH.
      return _wcsicmp(std::wstring(name).c_str(),
                      wide_other.substr(0, wide_other.find(L'=')).c_str()) == 0;
    });
    if (!replaced) variables.emplace_back(variable);
  }
  ::FreeEnvironmentStringsW(own);
  for (const std::string& variable : added) variables.push_back(wide(variable));
  std::wstring block;
  for (const std::wstring& variable : variables) block += variable + L'\0';
  // This extra null, after the one that ends the last variable, marks the end of the block.
  return block + L'\0';
}

// The handle is made inheritable so that the child can use it as a standard stream. On failure the
// result is INVALID_HANDLE_VALUE, not null.
HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Starts the program, waits for it without a time limit, then collects its output and compares the
// user's files. `signal` and `peak_rss_kib` keep their defaults of 0 here.
ProgramRun run_program_in(const std::string& directory, const RunOptions& options) {
  if (options.open_files_limit || options.file_size_limit || options.address_space_limit ||
      options.as_ordinary_user) {
    // This marks the test as failed but does not stop the run, which goes on without the limits.
    ADD_FAILURE() << "limits and another user are for the POSIX runner only";
  }
  TempDir scratch;
  const std::string output_path = scratch / "stdout";
  const std::string errors_path = scratch / "stderr";
  std::vector<std::string> words =
      options.program.empty() ? program_words() : std::vector<std::string>{options.program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::wstring command_line;
  for (const std::string& word : words) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted_argument(wide(word));
  }
  std::wstring environment = environment_block(options.environment);
  const UserFiles before =
      options.user_files_may_change ? UserFiles() : user_files_under(directory);

  const HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable_file(wide(output_path), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable_file(wide(errors_path), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ProgramRun run;
  const std::wstring wide_directory = wide(directory);
  // With no application name given, the program is taken from the first word of the command line.
  // That buffer must be writable, as CreateProcessW may change it. The handles in `startup` reach
  // the child only because inheritance is on, and the Unicode flag is needed because the block is
  // made of wide characters.
  if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                       wide_directory.c_str(), &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    // Codes above the range of int turn negative: 0xC0000005, an access violation, becomes
    // -1073741819.
    if (::GetExitCodeProcess(process.hProcess, &status)) run.exit_status = static_cast<int>(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot run " << words.front() << ": error " << ::GetLastError();
  }
  // Closed before `scratch` is destroyed: the files were opened without delete sharing, so Windows
  // would refuse to remove them while these handles are open.
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  run.output = read_file(output_path);
  run.errors = read_file(errors_path);

  if (!options.user_files_may_change) expect_user_files_as_before(directory, before);
  return run;
}

}  // namespace orbelin::testing
