// The emulator's short names: the rule as DOSBox shows it, and DOSBox itself asked, where it is
// installed, which host entry each of its names opens.
#include "textio/emulator_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/run_error.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "textio/dos_name.h"

namespace orbelin {
namespace {

TEST(EmulatorNames, AsDosBoxShowsThem) {
  // In the host's listing order; "" where the entry keeps its own name.
  const std::vector<std::pair<std::string, std::string>> folder = {
      {"spitfire-logs", "SPITFI~1"},
      {"abc.txt", ""},
      {"a b.txt", "AB~1.TXT"},
      {"spitfire-lost", "SPITFI~2"},
      {"ab.abcd", "AB~2.ABC"},
      {"my.file.txt", "MY~1.TXT"},
      {"Long Name.txt", "LONGNA~1.TXT"},
      {".hidden", "HIDDEN~1"},
      {"name.", ""},
      {"a.b.c", ""},
      {"x+y.txt", ""},
      {"verylongname", "VERYLO~1"},
  };
  std::vector<std::string> entries;
  for (const auto& [entry, name] : folder) entries.push_back(entry);
  const std::vector<EmulatorName> names = emulator_short_names(entries);
  for (std::size_t i = 0; i < folder.size(); ++i) {
    EXPECT_EQ(names[i].name, folder[i].second) << folder[i].first;
  }
}

TEST(EmulatorNames, TheNumberShortensThePrefixPastNine) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 11; ++i) entries.push_back("sametenchars" + std::to_string(i));
  const std::vector<EmulatorName> names = emulator_short_names(entries);
  EXPECT_EQ(names[8].name, "SAMETE~9");
  EXPECT_EQ(names[9].name, "SAMET~10");
  EXPECT_EQ(names[10].name, "SAMET~11");
}

TEST(EmulatorNames, TheFormIsPrefixTildeNumber) {
  for (const char* part : {"SPITFI~1", "AB~2.ABC", "SAMET~10"}) {
    EXPECT_TRUE(has_emulator_short_form(part)) << part;
  }
  for (const char* part : {"~1", "SPITFIRE", "SPIT~", "SPIT~1A", "A.B~1"}) {
    EXPECT_FALSE(has_emulator_short_form(part)) << part;
  }
}

// Where the emulator's number for a name cannot be told for sure (a prefix of the folder begins
// another, and DOSBox then numbers them by more than the rule), the name resolves to nothing, and
// the reason names the entries it may stand for.
TEST(EmulatorNames, AnUncertainNumberNamesTheCandidates) {
  testing::TempDir tree;
  for (const char* entry : {"a b.txt", "a  b.txt", "abc.defgh"}) tree.write(entry, "x");
  try {
    locate_on_host(resolve_dos_name("AB~2.TXT", tree.path()), *open_host_files());
    FAIL() << "resolved";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kPathNotFound);
    EXPECT_NE(error.reason.find("'a b.txt'"), std::string::npos) << error.reason;
    EXPECT_NE(error.reason.find("'a  b.txt'"), std::string::npos) << error.reason;
    EXPECT_EQ(error.reason.find("abc.defgh"), std::string::npos) << error.reason;
  }
  // Alone with its prefix and extension, a name needs no number to be told.
  EXPECT_EQ(locate_on_host(resolve_dos_name("ABC~1.DEF", tree.path()), *open_host_files()),
            tree / "abc.defgh");
}

// Files and a folder whose names DOS cannot hold, each holding its own long name: DOSBox lists
// its names for them, opens each one, and the program resolves every such name to the very
// entry DOSBox opened.
TEST(EmulatorNames, EveryNameDosBoxShowsResolvesToTheEntryItOpens) {
  if (!testing::command_installed("dosbox")) GTEST_SKIP() << "needs dosbox (Debian: dosbox)";
  testing::TempDir tree;
  const std::vector<std::string> files = {"spitfire-logs", "Long Name.txt",   "my.file.txt",
                                          "spitfire-lost", "callers-log.txt", "callers-log.doc",
                                          "abc.defgh",     "a b.txt"};
  tree.make_directory("c/spitfire-dirs");
  tree.write("c/spitfire-dirs/ID.TXT", "spitfire-dirs");
  for (const std::string& file : files) tree.write("c/" + file, file);
  const auto dosbox = [&](const std::string& commands) {
    std::ofstream(tree / "dosbox.conf") << "[autoexec]\nmount c \"" << (tree / "c") << "\"\nc:\n"
                                        << commands << "exit\n";
    return testing::run_command("cd " + tree.path() +
                                    " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "
                                    "dosbox -conf dosbox.conf -exit",
                                testing::ErrorStream::kDropped)
        .status;
  };
  ASSERT_EQ(dosbox("dir > LIST.TXT\n"), 0);
  std::vector<std::string> shown;
  std::ifstream list(tree / "c/LIST.TXT");
  for (std::string line; std::getline(list, line);) {
    const std::string base = line.substr(0, line.find(' '));
    if (base.find('~') == std::string::npos) continue;
    const std::string extension = line.size() > 9 ? line.substr(9, line.find(' ', 9) - 9) : "";
    shown.push_back(base + (extension.empty() || extension == "<DIR>" ? "" : "." + extension));
  }
  ASSERT_EQ(shown.size(), files.size() + 1) << "DOSBox listed: " << ::testing::PrintToString(shown);
  std::string commands;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool folder = shown[i].rfind("SPITFI~3", 0) == 0;
    commands +=
        "type " + shown[i] + (folder ? "\\ID.TXT" : "") + " > O" + std::to_string(i) + ".TXT\n";
  }
  ASSERT_EQ(dosbox(commands), 0);
  const std::unique_ptr<HostFiles> host = open_host_files();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::string opened = tree.read("c/O" + std::to_string(i) + ".TXT");
    EXPECT_EQ(locate_on_host(resolve_dos_name(shown[i], tree / "c"), *host), (tree / "c/") + opened)
        << shown[i];
  }
}

}  // namespace
}  // namespace orbelin
