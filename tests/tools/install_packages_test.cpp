// tools/install-packages.sh's install_packages, as ./run and ./test source
// it, with the system's answers stood in for: a PATH of its own holds a
// dpkg-query that knows a given set of packages, an id that gives a chosen
// user, apt-get (and sudo, when the case has it) that record how they were
// called, and grep, which the function needs itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

struct Case {
  std::string_view name;
  bool root;
  bool sudo;                   // a sudo program is on PATH
  std::string_view installed;  // the packages dpkg-query knows, space-separated
  std::string_view asked;      // install_packages' arguments
  int exitCode;
  std::string_view calls;       // apt-get's and sudo's calls, one a line
  std::string_view errContains;  // "" for no output on stderr
  bool goesOn;                  // the script runs on behind the call
};

const Case kCases[] = {
    {"nothing_missing_needs_neither_root_nor_sudo", false, false, "a b", "a b", 0, "", "", true},
    {"missing_without_root_or_sudo_names_them_and_the_command", false, false, "a", "a b c b", 1, "",
     "These Debian packages are missing: b c\n"
     "Install them as root (there is no sudo here), then run this again:\n"
     "  apt-get install b c\n",
     false},
    {"missing_as_root_installs_each_once", true, false, "a", "b a b c", 0,
     "apt-get update -qq\napt-get install -y -qq --no-install-recommends b c\n", "", true},
    {"missing_with_sudo_installs_through_it", false, true, "", "b", 0,
     "sudo apt-get update -qq\napt-get update -qq\nsudo apt-get install -y -qq --no-install-recommends b\n"
     "apt-get install -y -qq --no-install-recommends b\n",
     "", true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InstallPackages : public ::testing::TestWithParam<Case> {};

TEST_P(InstallPackages, InstallsWhatIsMissingOrSaysHow) {
  const Case& c = GetParam();
  testing::TempDir dir;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const std::string log = (dir / "calls").string();
  writeScript(bin / "dpkg-query",
              "for p in " + std::string(c.installed) +
                  "; do [ \"$p\" = \"$3\" ] && { echo 'install ok installed'; exit 0; }; done; exit 1\n");
  writeScript(bin / "id", c.root ? "echo 0\n" : "echo 1000\n");
  writeScript(bin / "apt-get", "echo \"apt-get $*\" >> '" + log + "'\n");
  if (c.sudo) writeScript(bin / "sudo", "echo \"sudo $*\" >> '" + log + "'\n\"$@\"\n");
  fs::create_symlink(fs::path("/bin/grep"), bin / "grep");

  const std::string script = "PATH='" + bin.string() + "'; source '" KELVARO_SOURCE_DIR
                             "/tools/install-packages.sh'; install_packages " +
                             std::string(c.asked) + "; echo went on";
  const testing::ProcessResult r = testing::runProcess({"/bin/bash", "-c", script});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  std::ifstream in(log);
  const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(calls, c.calls);
  if (c.errContains.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err, c.errContains);
  }
  EXPECT_EQ(r.out.find("went on") != std::string::npos, c.goesOn) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Setup, InstallPackages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro
