// The program's command line as a user meets it: the real binary, its output and exit status.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include "support/test_dir.hpp"

// The test's own environment, copied into each child and then filtered.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using vemo::testing::TestDir;

// What one run of the program produced; out and err hold the whole contents of the files its
// stdout and stderr were sent to.
struct Outcome {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs file-explorer with `arguments` in this process's environment without the display
// variables and with `env` added.
Outcome run(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {}) {
  // A fresh directory for every run, so the O_EXCL opens below never meet files from an earlier
  // run.
  const TestDir dir;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The display variables are dropped so the child has no display unless env adds one; LC_ALL
    // and HOME are dropped so that they can be replaced below.
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("SDL_VIDEODRIVER=") ||
        entry.starts_with("LC_ALL=") || entry.starts_with("HOME="))
      continue;
    env_strings.emplace_back(entry);
  }
  // HOME points inside the run's own directory, so the child never touches the user's real home.
  env_strings.push_back("HOME=" + (dir / "home").native());
  for (const auto& e : env) env_strings.push_back(e);
  // en-US is the default only when the caller gives no LC_ALL; the inherited one was filtered
  // above, so the child never gets two.
  if (std::none_of(env.begin(), env.end(), [](const auto& e) { return e.starts_with("LC_ALL="); }))
    env_strings.push_back("LC_ALL=en_US.UTF-8");
  // envp and argv point into the buffers of env_strings and argument_strings, so those vectors
  // must not change until posix_spawn returns; both arrays end in nullptr, as exec requires.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // argv[0] is the build-time binary path; posix_spawn takes it as a path and does not search
  // PATH.
  std::vector<std::string> argument_strings{FILE_EXPLORER_PATH};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argument_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null so the child can never wait for terminal input; stdout and stderr go to
  // new files that only the owner can read.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  pid_t pid = -1;
  Outcome result;
  // posix_spawn returns an error number instead of setting errno; when it fails there is no child,
  // and result keeps status -1 and empty output.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only a normal exit sets the status; a child killed by a signal leaves -1, so every status
  // check fails.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  // The files are read only after waitpid, when the child has finished writing them.
  result.out = read_all(dir / "out");
  result.err = read_all(dir / "err");
  return result;
}

TEST(CommandLine, HelpListsEveryOptionAndTheVariablesThatMatter) {
  // Help wins wherever it stands before "--", and needs no display.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"/tmp", "--help"}}) {
    const Outcome help = run(arguments);
    // The last argument is streamed to tell the three forms apart on failure.
    EXPECT_EQ(help.status, 0) << arguments.back();
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: file-explorer [OPTION…] [FOLDER]\n"));
    // Each option must begin a line indented by two spaces and be followed by two spaces, which is
    // the column layout of the help text.
    for (const char* option : {"FOLDER", "-h, --help", "--version", "--shots OUT.png", "--size WxH", "--text-scale S",
                               "--path FOLDER", "--scenario NAME"})
      EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + option + "  ")) << option;
    for (const char* variable : {"DISPLAY, WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VEMO_FILES_WINDOW_SIZE",
                                 "VEMO_FILES_CONTROL_SOCKET", "VEMO_WORKSPACE_ROOTS", "LC_ALL, LANGUAGE, LANG",
                                 "DBUS_SESSION_BUS_ADDRESS", "VEMO_FILES_LOG"})
      EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + variable + "  ")) << variable;
    // A raw id in the output would mean a message lookup fell back to its id.
    EXPECT_EQ(help.out.find("files-cli-"), std::string::npos) << "a message id instead of its text";
  }
  // With a German locale the first line is translated as well.
  EXPECT_THAT(run({"--help"}, {"LC_ALL=de_DE.UTF-8"}).out, ::testing::StartsWith("Aufruf: file-explorer"));
}

TEST(CommandLine, VersionPrintsTheProjectVersion) {
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // FILES_VERSION comes from the build, so the test follows the project version without being
  // edited.
  EXPECT_EQ(version.out, std::string("file-explorer ") + FILES_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, AfterTheEndOfOptionsHelpIsAFolderName) {
  // "--" ends the options: "--help" is then a folder to open, and without a display the
  // program says that instead of printing help.
  const Outcome folder = run({"--", "--help"});
  // The folder's exact message is not checked here, only that the run fails and prints nothing to
  // stdout.
  EXPECT_NE(folder.status, 0);
  EXPECT_EQ(folder.out, "");
}

TEST(CommandLine, WithoutADisplayItSaysSoInOneLineAndFails) {
  const struct {
    std::string locale;
    std::string line;
  } cases[] = {
      {"LC_ALL=en_US.UTF-8",
       "Files cannot open its window: no display is set (DISPLAY or WAYLAND_DISPLAY). To run it without one, set "
       "SDL_VIDEODRIVER=dummy.\n"},
      {"LC_ALL=de_DE.UTF-8",
       "Dateien kann sein Fenster nicht öffnen: Kein Bildschirm ist gesetzt (DISPLAY oder WAYLAND_DISPLAY). Um es "
       "ohne Bildschirm laufen zu lassen, SDL_VIDEODRIVER=dummy setzen.\n"},
  };
  for (const auto& c : cases) {
    // Empty values are no display either.
    const Outcome run_without = run({}, {c.locale, "DISPLAY=", "VEMO_FILES_LOG=off"});
    // The status must be exactly 1, not just nonzero.
    EXPECT_EQ(run_without.status, 1) << c.locale;
    EXPECT_EQ(run_without.err, c.line);
    EXPECT_EQ(run_without.out, "");
  }
}

// The height of the band at the top of a picture: the rows down the middle column until the
// colour of the empty content below first shows.
int toolbar_height(const std::filesystem::path& png) {
  // Returns -1 when the PNG cannot be read; cairo still hands back a surface in error, which is
  // destroyed before returning.
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  // Reads one pixel as a single 32-bit word using the row stride; the pixel format is not checked,
  // so pixels are only compared for equality.
  const auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4); };
  // The reference colour is sampled nine tenths of the way down the middle column, where only
  // empty content is expected.
  const std::uint32_t content = pixel(width / 2, height * 9 / 10);
  int y = 0;
  while (y < height && pixel(width / 2, y) != content) ++y;
  cairo_surface_destroy(image);
  // If no row down the middle matches the content colour, the full height is returned.
  return y;
}

TEST(CommandLine, PicturesFollowTheExtraDeviceScale) {
  const TestDir dir;
  std::filesystem::create_directory(dir / "empty");
  int heights[2] = {};
  for (int i = 0; i < 2; ++i) {
    const auto png = dir / ("shot" + std::to_string(i) + ".png");
    // Both shots show the same empty folder on the same 900×600 canvas; only VEMO_UI_SCALE
    // differs.
    const Outcome shot = run({"--shots", png.native(), "--size", "900x600", "--path", (dir / "empty").native()},
                             {i == 0 ? "VEMO_UI_SCALE=1" : "VEMO_UI_SCALE=2", "VEMO_FILES_LOG=off"});
    ASSERT_EQ(shot.status, 0) << shot.err;
    heights[i] = toolbar_height(png);
  }
  // Guards against a band of zero rows, which would make the doubling check meaningless.
  ASSERT_GT(heights[0], 20);
  // At scale 2 the band should be twice as tall, within 3 pixels for rounding.
  EXPECT_NEAR(heights[1], 2 * heights[0], 3);
}

}  // namespace
