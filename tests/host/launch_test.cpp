// Where panelhost finds the Skelvan and Q4d modules and keeps the simulation's folder, in each
// place it can run from: an installation (/usr/bin with /usr/lib/panelhost), a build tree, a copy.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "launch.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A folder standing for an installation's or a build tree's top, with bin/ for the executable.
class LaunchLayout : public ::testing::Test {
protected:
    // The folder name carries the process id so that test processes running at the same time get
    // separate trees, and removing it first clears anything left by a run that stopped before
    // TearDown.
    void SetUp() override {
        top_ = fs::temp_directory_path() / ("panelhost-launch-" + std::to_string(getpid()));
        fs::remove_all(top_);
        fs::create_directories(top_ / "bin");
    }
    void TearDown() override { fs::remove_all(top_); }

    // Only the file's existence matters: these tests resolve paths and never load the files, so
    // the content is a placeholder.
    void Touch(const std::string& relative) {
        fs::create_directories((top_ / relative).parent_path());
        std::ofstream(top_ / relative) << "not loaded here";
    }
    std::string At(const std::string& relative) const { return (top_ / relative).string(); }
    // Only exe_dir is set, to the bin/ folder, so every layout is searched relative to the
    // executable's folder while the other options keep their defaults.
    LaunchOptions Options() const {
        LaunchOptions options;
        options.exe_dir = At("bin");
        return options;
    }

    fs::path top_;
};

// Each case lists the files present and where Skelvan and Q4d should then be found; the "both"
// case shows lib/panelhost wins over the build tree's panel/ and flightcomputer/, and the last
// case shows each module is searched for on its own.
TEST_F(LaunchLayout, DefaultModulesComeFromTheFirstLayoutHoldingEach) {
    struct Case {
        const char* layout;
        std::vector<std::string> files;
        std::string skelvan, q4d;
    };
    const Case cases[] = {
        {"installed",
         {"lib/panelhost/libSkelvan.so", "lib/panelhost/libQ4d.so"},
         "lib/panelhost/libSkelvan.so",
         "lib/panelhost/libQ4d.so"},
        {"build tree",
         {"panel/libSkelvan.so", "flightcomputer/libQ4d.so"},
         "panel/libSkelvan.so",
         "flightcomputer/libQ4d.so"},
        {"both: the installation's first",
         {"panel/libSkelvan.so", "flightcomputer/libQ4d.so", "lib/panelhost/libSkelvan.so",
          "lib/panelhost/libQ4d.so"},
         "lib/panelhost/libSkelvan.so",
         "lib/panelhost/libQ4d.so"},
        {"each where it is",
         {"lib/panelhost/libQ4d.so", "panel/libSkelvan.so"},
         "panel/libSkelvan.so",
         "lib/panelhost/libQ4d.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // SetUp runs once for the whole test, so the tree is rebuilt here or files from the
        // previous case would still be present and change which layout wins.
        fs::remove_all(top_);
        fs::create_directories(top_ / "bin");
        for (const std::string& file : c.files) Touch(file);
        LaunchOptions options = Options();
        // A module given explicitly stays first in the result and the defaults follow it, Skelvan
        // then Q4d, as the expected vector shows.
        options.modules = {"/given/libMine.so"};
        std::vector<std::string> paths;
        std::string error;
        ASSERT_TRUE(ResolveModulePaths(options, &paths, &error)) << error;
        EXPECT_EQ(paths, (std::vector<std::string>{"/given/libMine.so", At(c.skelvan), At(c.q4d)}));
        EXPECT_EQ(FindModuleFile("Skelvan", options), At(c.skelvan));
    }
}

// The search also falls back to system folders such as /usr/lib/panelhost, so on a machine with
// panelhost installed Q4d would be found there and the missing-module error could not be produced.
TEST_F(LaunchLayout, AModuleFoundNowhereIsAnErrorNamingEveryFolder) {
    for (const char* installed :
         {"/usr/lib/panelhost/libQ4d.so", "/usr/local/lib/panelhost/libQ4d.so"})
        if (fs::exists(installed)) GTEST_SKIP() << "panelhost is installed on this machine";
    // Only Skelvan exists, so Q4d is the one module missing; the error must name it, every folder
    // searched, the system folder and the --module option.
    Touch("lib/panelhost/libSkelvan.so");
    std::vector<std::string> paths;
    std::string error;
    EXPECT_FALSE(ResolveModulePaths(Options(), &paths, &error));
    for (const std::string& part :
         {std::string("the Q4d module (libQ4d.so)"), At("lib/panelhost"), At("panel"),
          At("flightcomputer"), std::string("/usr/lib/panelhost"), std::string("--module PATH")})
        EXPECT_NE(error.find(part), std::string::npos) << part << " in: " << error;
    EXPECT_EQ(FindModuleFile("Q4d", Options()), "");

    // With default_modules off no search takes place, so resolution succeeds with no paths even
    // though Q4d exists nowhere.
    LaunchOptions without = Options();
    without.default_modules = false;
    EXPECT_TRUE(ResolveModulePaths(without, &paths, &error));
    EXPECT_TRUE(paths.empty());
}

// Sets an environment variable (or unsets it, for nullopt) for one scope.
class EnvironmentVariable {
public:
    // The previous value is saved before the change so that the destructor puts it back; the
    // optional tells an unset variable apart from one set to an empty string.
    EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Copying is disabled because two copies would each restore the variable when destroyed.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A CMakeCache.txt at the top, beside bin/, marks a build tree, whose root is sim-root resolved
// against the current working directory; otherwise XDG_DATA_HOME is used only if absolute, then
// HOME, then the account's home from the password database.
TEST_F(LaunchLayout, TheSimulationFolderIsTheUserDataFolderUnlessInABuildTree) {
    const passwd* entry = getpwuid(getuid());
    const std::string account_home = entry != nullptr ? entry->pw_dir : "";
    struct Case {
        const char* what;
        bool build_tree;
        std::optional<std::string> xdg_data_home, home;
        std::string expected;
    };
    const Case cases[] = {
        {"build tree", true, "/data", "/home/pilot", fs::absolute("sim-root").string()},
        {"XDG_DATA_HOME", false, "/data", "/home/pilot", "/data/panelhost"},
        {"a relative XDG_DATA_HOME is ignored", false, "data", "/home/pilot",
         "/home/pilot/.local/share/panelhost"},
        {"HOME", false, std::nullopt, "/home/pilot", "/home/pilot/.local/share/panelhost"},
        {"the account's home without HOME", false, std::nullopt, std::nullopt,
         account_home + "/.local/share/panelhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without HOME the expected path comes from the account entry, so the case is meaningless
        // when that entry gives no home folder.
        if (!c.home && account_home.empty()) continue;  // an account without a home folder
        // The cases share one tree, so the marker is removed explicitly for the cases that are not
        // in a build tree.
        if (c.build_tree)
            Touch("CMakeCache.txt");
        else
            fs::remove(top_ / "CMakeCache.txt");
        // Both variables are set inside the loop body, so each case's values are restored before
        // the next case starts.
        EnvironmentVariable xdg("XDG_DATA_HOME", c.xdg_data_home);
        EnvironmentVariable home("HOME", c.home);
        std::string error;
        EXPECT_EQ(DefaultRoot(At("bin"), &error), c.expected) << error;
    }
}

// A panel configuration saved by an editor that starts UTF-8 with a byte-order mark reads as
// without it.
TEST_F(LaunchLayout, AConfigurationWithAByteOrderMarkReads) {
    std::ofstream(At("panel.cfg")) << "\xEF\xBB\xBFwindow 1 \"Main\" 100 100 shown\n";
    LaunchOptions options;
    // An explicit root and no default modules keep the start from searching for modules or a
    // default root, so only the configuration is under test.
    options.root = At("root");
    options.default_modules = false;
    options.config_path = At("panel.cfg");
    std::string error;
    auto h = StartHost(options, nullptr, &error);
    ASSERT_TRUE(h) << error;
    // One window titled exactly "Main" shows the mark was dropped instead of becoming part of the
    // first keyword.
    ASSERT_EQ(h->windows().size(), 1u);
    EXPECT_EQ(h->windows()[0].title, "Main");
}

}  // namespace
}  // namespace host
