// The README's recipes for making inputs ("Making inputs"), run with ffmpeg,
// ImageMagick and sox on a one-second clip that ffmpeg generates, each ending
// in a complete kelvaro-cli create. kelvaro-cli is found on PATH, so the
// commands are the README's, with the frame numbers of 30 frames in place of
// the README's 300.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// Runs script with sh in folder, kelvaro-cli's folder first on PATH.
testing::ProcessResult shell(const std::string& script, const fs::path& folder) {
  const std::string withCli = "PATH='" + fs::path(KELVARO_CLI).parent_path().string() + "':\"$PATH\"; " + script;
  return testing::runProcess({"/bin/sh", "-c", withCli}, folder.string());
}

// What a recipe leaves missing when a tool is not installed.
std::string missingTool(const fs::path& folder) {
  if (shell("command -v ffmpeg", folder).exitCode != 0) return "ffmpeg";
  if (shell("convert -version | grep -q ImageMagick", folder).exitCode != 0) return "ImageMagick's convert";
  if (shell("command -v sox", folder).exitCode != 0) return "sox";
  return {};
}

struct Recipe {
  const char* name;
  std::vector<std::string> commands;  // as the README gives them
};

// The README's recipes, in its order. The clip is 1 s of 30 fps video and
// 2 s of sound, so the last frame is 29 from 0, or 30 from 1.
const Recipe kRecipes[] = {
    {"FfmpegFramesFromZero",
     {"ffmpeg -i clip.mp4 -vf fps=30,scale=320:240 -pix_fmt bgr24 -start_number 0 frame%04d.bmp",
      "ffmpeg -i clip.mp4 -vn -ar 44100 -ac 2 -c:a pcm_s16le tone.wav",
      "kelvaro-cli create --wav tone.wav --last-bitmap frame0029.bmp --output clip.p2v"}},
    {"FfmpegFramesFromOne",
     {"ffmpeg -i clip.mp4 -vf fps=30,scale=320:240 -pix_fmt bgr24 frame%04d.bmp",
      "ffmpeg -i clip.mp4 -vn -ar 44100 -ac 2 -c:a pcm_s16le tone.wav",
      "kelvaro-cli create --wav tone.wav --first-bitmap frame0001.bmp --last-bitmap frame0030.bmp --output clip.p2v"}},
    {"PngFramesThroughImageMagickAndSoundThroughSox",
     {"ffmpeg -i clip.mp4 -vf fps=30,scale=320:240 in%04d.png",
      "convert 'in%04d.png[1-30]' -type TrueColor BMP3:frame%04d.bmp",
      "sox song.flac -r 44100 -c 2 -b 16 tone.wav",
      "kelvaro-cli create --wav tone.wav --last-bitmap frame0029.bmp --output clip.p2v"}},
};

class ReadmeRecipe : public ::testing::TestWithParam<Recipe> {};

TEST_P(ReadmeRecipe, EndsInACompleteCreate) {
  const Recipe& recipe = GetParam();
  testing::TempDir dir;
  const std::string tool = missingTool(dir.path());
  if (!tool.empty()) GTEST_SKIP() << tool << " is not installed (./test installs ffmpeg, imagemagick and sox)";

  // The small clip (a test card and a tone, sound longer than the picture)
  // and a sound file for sox.
  const testing::ProcessResult made = shell(
      "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=30:duration=1 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg4 -c:a aac clip.mp4 && "
      "ffmpeg -v error -f lavfi -i sine=frequency=660:sample_rate=48000:duration=2 -ac 1 song.flac",
      dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;

  for (const std::string& command : recipe.commands) {
    SCOPED_TRACE(command);
    const testing::ProcessResult r = shell(command, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    if (command.starts_with("kelvaro-cli create")) {
      EXPECT_EQ(r.err, "kelvaro-cli: Video creation complete.\n");
    }
  }
  const testing::Bytes p2v = testing::readFile(dir / "clip.p2v");
  ASSERT_GE(p2v.size(), 512u);
  EXPECT_EQ(little_endian::loadLe32(p2v.data() + 8), 30u) << "frame rate";
  EXPECT_EQ(little_endian::loadLe32(p2v.data() + 12), 30u) << "frame count";
  EXPECT_EQ(little_endian::loadLe32(p2v.data() + 16), 320u) << "width";
  // 30 records of 451 video and 12 audio sectors: every frame whole.
  EXPECT_EQ(p2v.size(), 512u + 30u * (451 + 12) * 512);
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeRecipe, ::testing::ValuesIn(kRecipes),
                         [](const ::testing::TestParamInfo<Recipe>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro
