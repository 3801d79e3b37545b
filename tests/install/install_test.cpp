// The udev rule made from config.xml, and an install and uninstall of the
// built program into a private prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "device/device_config.h"

namespace fs = std::filesystem;

namespace {

// The build sets TGM_RUNTIME_DIR; the tests read config.xml and the udev rule from it, and the
// install script gets it as TGM_APP_DIR.
const std::string kRuntime = TGM_RUNTIME_DIR;
const std::string kRuleName = "70-tarsel-game-mouse.rules";

// A file that cannot be opened reads as an empty string, so a missing rule file or launcher
// surfaces in the expectations that follow rather than as an exception.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command; its exit status and what it printed (stdout and stderr).
std::pair<int, std::string> RunShell(const std::string& command) {
  std::string output;
  // 2>&1 sends stderr into the same pipe, so messages from both streams arrive in one text in the
  // order they were written.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
  // pclose gives a waitpid-style status; a command ended by a signal gives -1, as does a failed
  // popen above.
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Wraps in single quotes, turning each quote into '\'' (close, escaped quote, reopen): it's
// becomes 'it'\''s'. The shell expands nothing inside, so a $HOME in a path stays literal.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Counting rules apart from the set catches a pair written twice, which the set alone would fold
// into one.
TEST(UdevRule, EveryMouseOfConfigXmlHasARuleAndNothingElseDoes) {
  const DeviceConfig config = LoadDeviceConfigFile(kRuntime + "/config.xml");
  std::set<std::pair<int, int>> configured;
  for (const DeviceModeInfo& row : config.modeRows) configured.insert({row.vid, row.pid});
  ASSERT_FALSE(configured.empty());

  // Each rule opens the hidraw nodes of one HID device BUS:VID:PID.N to the seated user.
  const std::regex rule(R"re(SUBSYSTEM=="hidraw", KERNELS=="\*:([0-9A-F]{4}):([0-9A-F]{4})\.\*", TAG\+="uaccess")re");
  std::istringstream lines(ReadFile(kRuntime + "/udev/" + kRuleName));
  std::set<std::pair<int, int>> ruled;
  std::string line;
  int rules = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    // Each line that is not blank or a # comment must match the rule's exact shape; the hex groups
    // parse base 16, so 1A2B gives 6699.
    ASSERT_TRUE(std::regex_match(line, m, rule)) << line;
    ruled.insert({std::stoi(m[1], nullptr, 16), std::stoi(m[2], nullptr, 16)});
    ++rules;
  }
  EXPECT_EQ(ruled, configured);
  EXPECT_EQ(rules, static_cast<int>(configured.size()));  // one rule per pair
}

TEST(Install, InstallsALauncherAndPrintsTheRuleCommandThenUninstallLeavesNothing) {
  // The pid in the name keeps parallel runs apart; remove_all clears what an earlier run with the
  // same pid left.
  const fs::path root = fs::temp_directory_path() / ("tgm-install-" + std::to_string(getpid()));
  fs::remove_all(root);
  // A prefix with a space and a dollar sign: the launcher's Exec must quote both.
  const fs::path prefix = root / "my $HOME prefix";
  const std::string scripts = std::string(TGM_SOURCE_ROOT) + "/scripts/";
  // Noted first, so the later check shows the install left /etc alone whether or not the machine
  // already had the rule.
  const bool ruleWasInstalled = fs::exists("/etc/udev/rules.d/" + kRuleName);

  const auto [status, printed] = RunShell("TGM_APP_DIR=" + ShellQuote(kRuntime) + " " + scripts + "install " +
                                     ShellQuote(prefix.string()));
  ASSERT_EQ(status, 0) << printed;
  const fs::path dest = prefix / "lib/tarsel-game-mouse";
  for (const fs::path& p : {dest / "Tarsel-Game mouse", dest / "config.xml", dest / "language/1033.lan",
                            dest / "logo/icon.png", dest / "udev" / kRuleName})
    EXPECT_TRUE(fs::is_regular_file(p)) << p;
  // canonical follows the bin link, so both paths must resolve to the same installed file.
  EXPECT_EQ(fs::canonical(prefix / "bin/tarsel-game-mouse"), fs::canonical(dest / "Tarsel-Game mouse"));

  const fs::path launcher = prefix / "share/applications/tarsel-game-mouse.desktop";
  const std::string entry = ReadFile(launcher);
  // In the file the dollar sign follows two backslashes, the escaping a desktop entry needs for $
  // inside a quoted Exec argument.
  EXPECT_NE(entry.find("Exec=\"" + root.string() + "/my \\\\$HOME prefix/lib/tarsel-game-mouse/Tarsel-Game mouse\"\n"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("Icon=" + (dest / "logo/icon.png").string() + "\n"), std::string::npos) << entry;
  const auto [valid, complaints] = RunShell("desktop-file-validate " + ShellQuote(launcher.string()));
  EXPECT_EQ(valid, 0) << complaints;
  // Warnings fail too: the validator must print nothing at all.
  EXPECT_EQ(complaints, "");

  // The one root command is printed with the installed rule, never run.
  const std::string command = "  sudo install -m 0644 " + root.string() + "/my\\ \\$HOME\\ prefix/lib/tarsel-game-mouse/udev/" +
                              kRuleName + " /etc/udev/rules.d/" + kRuleName + "\n";
  // The printed command escapes the space and dollar sign with backslashes rather than quotes.
  EXPECT_NE(printed.find(command), std::string::npos) << printed;
  EXPECT_EQ(fs::exists("/etc/udev/rules.d/" + kRuleName), ruleWasInstalled);

  const auto [removed, said] = RunShell(scripts + "uninstall " + ShellQuote(prefix.string()));
  ASSERT_EQ(removed, 0) << said;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(prefix)) left.push_back(e.path().string());
  // The message, evaluated only when the check fails, names the first leftover path.
  EXPECT_TRUE(left.empty()) << left.front();
  fs::remove_all(root);
}

// Each row puts something at bin/tarsel-game-mouse before the install; only our own link may be
// replaced, anything else is kept with an "is not ours" notice while the other files still
// install.
TEST(Install, LeavesACommandOfTheUsersOwnAndInstallsTheRest) {
  const fs::path root = fs::temp_directory_path() / ("tgm-install-own-" + std::to_string(getpid()));
  const fs::path dest = root / "lib/tarsel-game-mouse";
  const fs::path command = root / "bin/tarsel-game-mouse";
  const std::string scripts = std::string(TGM_SOURCE_ROOT) + "/scripts/";
  struct Row {
    const char* name;
    std::function<void()> make;
    bool ours;  // replaced by the install, removed by the uninstall
  };
  const Row rows[] = {
      {"the user's own file", [&] { std::ofstream(command) << "#!/bin/sh\necho mine\n"; }, false},
      {"the user's link elsewhere", [&] { fs::create_symlink("/bin/true", command); }, false},
      {"the user's dangling link", [&] { fs::create_symlink(root / "gone", command); }, false},
      {"a folder", [&] { fs::create_directory(command); }, false},
      {"our link of an earlier install", [&] { fs::create_symlink(dest / "Tarsel-Game mouse", command); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty root, so no row sees another's leftovers.
    fs::remove_all(root);
    fs::create_directories(command.parent_path());
    row.make();
    // symlink_status looks at the entry itself, so a dangling link counts as a link rather than as
    // nothing.
    const auto before = fs::symlink_status(command).type();
    const std::string target = fs::is_symlink(command) ? fs::read_symlink(command).string() : "";
    const std::string content = fs::is_regular_file(command) ? ReadFile(command) : "";

    const auto [status, printed] =
        RunShell("TGM_APP_DIR=" + ShellQuote(kRuntime) + " " + scripts + "install " + ShellQuote(root.string()));
    ASSERT_EQ(status, 0) << printed;
    EXPECT_TRUE(fs::is_regular_file(dest / "Tarsel-Game mouse"));
    EXPECT_TRUE(fs::is_regular_file(root / "share/applications/tarsel-game-mouse.desktop"));
    EXPECT_EQ(printed.find("is not ours") != std::string::npos, !row.ours) << printed;
    if (row.ours) {
      EXPECT_EQ(fs::read_symlink(command), dest / "Tarsel-Game mouse");
    } else {
      // Same kind, same link target, same bytes, and nothing put into a folder.
      ASSERT_EQ(fs::symlink_status(command).type(), before);
      const bool link = fs::is_symlink(command);
      EXPECT_EQ(link ? fs::read_symlink(command).string() : "", target);
      // Each check binds only its own kind: bytes for a regular file, emptiness for a folder.
      EXPECT_TRUE(link || !fs::is_regular_file(command) || ReadFile(command) == content);
      EXPECT_TRUE(link || !fs::is_directory(command) || fs::is_empty(command));
    }

    const auto [removed, said] = RunShell(scripts + "uninstall " + ShellQuote(root.string()));
    ASSERT_EQ(removed, 0) << said;
    // exists on symlink_status is true for a dangling link as well, so this asks whether the entry
    // remains, not its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(command)), !row.ours);
  }
  fs::remove_all(root);
}
