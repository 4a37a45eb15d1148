// The creation run's advice lines.
#include "commands/run_advice.h"

#include <cstdio>

#include "commands/frame_files.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/frame_lookup.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// Turns the facts of a stopped or refused run into text that names the file concerned and what to
// change. frameStopAdvice matches the loop's message and hands on to the missing-frame,
// short-frame or audio advice. The missing-frame path looks at the folder again: first for names
// that clash in case, then for one spelling to open, then for a series that starts at 1. The
// remaining functions word a refused frame rate, a refused output and the FAT32 limit. No state is
// kept between calls, so file checks reflect the disk when the advice is made, not when the loop
// stopped.
std::u16string number(std::uint64_t n) { return asciiToUtf16(std::to_string(n)); }
std::u16string number(std::int32_t n) { return formatDecimal(n); }

// Three decimals: 2.0 reads "2.000 s". snprintf cuts a longer text to the 31 characters that fit
// before the terminator.
std::u16string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return asciiToUtf16(text);
}

// Frame i's file as the user spells the series: the last bitmap's folder,
// the prefix, the digits and the last bitmap's own extension.
std::u16string userFramePath(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index) {
  const std::u16string name = fileNameOf(lastBitmapPath);
  const std::u16string title = fileTitleOf(lastBitmapPath);
  // What follows the title in the name is the extension with its dot: name "a007.bmp" and title
  // "a007" leave ".bmp". substr throws when its start lies past the end, which the min rules out.
  return series.folder + series.prefix + frameDigits(index, series.digitCount) +
         name.substr(std::min(title.size(), name.size()));
}

std::u16string frameIntro(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index) {
  return u"frame " + number(index) + u", " + userFramePath(series, lastBitmapPath, index) + u", ";
}

// The path under which frame index's name stands in its folder: the exact
// frame path, else a name equal to it without regard to ASCII case.
std::optional<NativePath> spellingInFolder(FrameNames& names, std::int32_t index) {
  const NativePath exact = names.native(index);
  // An exact hit wins and spares the folder listing.
  if (fileIdOf(exact)) return exact;
  // Folds A to Z alone, whatever the locale; units of non-ASCII letters are compared as they are.
  const auto lower = [](NativePath::value_type c) {
    return c >= 'A' && c <= 'Z' ? static_cast<NativePath::value_type>(c - 'A' + 'a') : c;
  };
  const NativePath wanted(names.fileName(index));
  std::optional<NativePath> found;
  listFolder(names.folder(), [&](const FolderEntry& entry) {
    // The first match is kept. return leaves only this callback, so later entries still arrive and
    // are passed over here.
    if (found || entry.name.size() != wanted.size()) return;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (lower(entry.name[i]) != lower(wanted[i])) return;
    }
    // Joined without a separator, so folder() has to end in one.
    found = names.folder() + NativePath(entry.name);
  });
  return found;
}

}  // namespace

std::u16string pathsText(const std::vector<std::u16string>& paths) {
  std::u16string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The last path is joined with " and ", earlier ones with ", ": for three paths, i = 1 adds ",
    // " and i = 2 adds " and ". A single path gets no joiner, and an empty list gives an empty
    // text.
    if (i > 0) text += i + 1 == paths.size() ? u" and " : u", ";
    text += paths[i];
  }
  return text;
}

std::u16string missingFrameAdvice(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index) {
  FrameNames names(series);
  std::u16string text = frameIntro(series, lastBitmapPath, index);
  // Asked before spellingInFolder, which returns the first name that matches without case and so
  // would hide that there are several.
  if (const std::vector<std::u16string> clashes = FrameFiles(series).caseClashes(index); !clashes.empty()) {
    return text + u"stands in its folder as " + number(static_cast<std::uint64_t>(clashes.size())) +
           u" files whose names differ only in case, " + pathsText(clashes) +
           u": the run opens none of them; remove or rename all but one";
  }
  if (const std::optional<NativePath> found = spellingInFolder(names, index)) {
    // The name is there: the open's own cause says what is wrong with it.
    try {
      // The result is not used: the call is made for the Failure it throws, whose cause picks the
      // wording below.
      File::openRead(*found, names.display(index), Sharing::kShared);
    } catch (const Failure& failure) {
      switch (failure.cause()) {
        case FileCause::kNotRegularFile: return text + u"is not a regular file (a folder?): give each frame a bitmap file";
        case FileCause::kAccessDenied: return text + u"cannot be read: give the user running this read permission";
        case FileCause::kSharingViolation: return text + u"is held by another program: close it and run again";
        default: return text + u"cannot be opened: " + failure.text();
      }
    }
    // Reached when the open did not throw, so whatever stopped the loop has passed since.
    return text + u"could not be opened at the time; it opens now: run again";
  }
  text += u"does not exist";
  // The hint applies only when the missing frame is the series' own first one, and lastIndex >= 1
  // makes sure that frame 1 belongs to the series.
  if (index == 0 && series.firstIndex == 0 && series.lastIndex >= 1) {
    FrameFiles files(series);
    if (files.open(1)) {
      std::u16string second = userFramePath(series, lastBitmapPath, 1);
      // The user's spelling carries the last bitmap's extension, so frame 1 may stand under
      // another one, such as ".BMP" beside ".bmp". The option must name a path that exists, hence
      // the fallback to the lookup's own spelling.
      if (!fileIdOf(toNativePath(second))) second = names.display(1);
      return text + u", but frame 1 does: the series seems to start at 1 (ffmpeg numbers frames from 1): add "
                    u"--first-bitmap " + second;
    }
  }
  return text + u": every index from " + number(series.firstIndex) + u" to " + number(series.lastIndex) +
         u" needs a bitmap file, named with " + number(series.digitCount) +
         u" digits (kelvaro-cli check lists the missing ones)";
}

std::u16string shortFrameAdvice(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index,
                                std::uint64_t bitmapFileLength) {
  FrameFiles files(series);
  // Stays as the wording when the frame no longer opens and its length cannot be read.
  std::u16string held = u"fewer bytes";
  if (const std::optional<File> frame = files.open(index)) held = number(frame->length()) + u" bytes";
  return frameIntro(series, lastBitmapPath, index) + u"holds " + held + u", fewer than the last bitmap's " +
         number(bitmapFileLength) + u": make every bitmap of the series the same size and bit depth";
}

std::optional<std::u16string> frameStopAdvice(std::u16string_view message, std::int32_t index,
                                              const FrameStopFacts& f) {
  // The whole text is compared, full stop included, so these literals must stay identical to the
  // loop's messages; a reworded message would get no advice.
  if (message == u"BMP File read fail 1.") return missingFrameAdvice(f.series, f.lastBitmapPath, index);
  if (message == u"BMP File read fail 2.") return shortFrameAdvice(f.series, f.lastBitmapPath, index, f.bitmapFileLength);
  if (message == u"Wav file read fail 1.") {
    return audioRunsOutAdvice(f.wavPath, f.wav, f.layout, f.frameRate, f.audioBytesAvailable, index);
  }
  return std::nullopt;
}

std::u16string audioRunsOutAdvice(std::u16string_view wavPath, const WavHeader& wav, const P2vLayout& layout,
                                  std::int32_t frameRate, std::uint64_t audioBytesAvailable, std::int32_t index) {
  // The cast comes first, so the whole product is computed in double and cannot overflow an
  // integer. 2 channels of 16 bits at 44100 Hz give 1411200 / 8 = 176400 bytes per second.
  const double bytesPerSecond = static_cast<double>(wav.channels) * wav.bitsPerSample * wav.sampleRate / 8.0;
  // A negative count would turn into a huge unsigned number, so it counts as 0 frames.
  const std::uint64_t frames = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  const std::uint64_t needed = frames * static_cast<std::uint64_t>(layout.audioBytesPerFrame);
  std::u16string text = std::u16string(wavPath) + u" holds ";
  // A header with a zero field gives a rate of 0, by which nothing can be divided; the line then
  // states bytes alone. The same test guards each closing bracket, so the brackets stay paired.
  if (bytesPerSecond > 0) text += seconds(static_cast<double>(audioBytesAvailable) / bytesPerSecond) + u" of sound (";
  text += number(audioBytesAvailable) + u" bytes behind its \"data\" tag";
  if (bytesPerSecond > 0) text += u")";
  text += u"; the " + number(frames) + u" frames at " + number(frameRate) + u" frames/s need ";
  if (bytesPerSecond > 0) text += seconds(static_cast<double>(needed) / bytesPerSecond) + u" (";
  text += number(needed) + u" bytes";
  if (bytesPerSecond > 0) text += u")";
  return text + u", so the sound ends at frame " + number(index) +
         u": use a longer WAV file, fewer frames or a higher frame rate";
}

std::u16string frameRateAdvice(std::int32_t frameRate) {
  return u"a frame rate of " + number(frameRate) +
         u" frames per second cannot be played: give --frame-rate 1 or more (the default is 30)";
}

std::u16string outputOpenAdvice(const OutputRefusal& refusal, const std::u16string& path) {
  switch (refusal.reason) {
    case OutputRefusalReason::kFolder: {
      std::u16string inside = path;
      // back() requires a path that is not empty. A path that already ends in a separator gets no
      // second one: "out/" gives "out/video.p2v".
      if (inside.back() != u'/' && inside.back() != kFolderSeparator) inside += kFolderSeparator;
      return path + u" is a folder: give the .p2v file to write, e.g. " + inside + u"video.p2v";
    }
    case OutputRefusalReason::kMissingFolder:
      return refusal.text(path) + u": make it first, or write the .p2v file into a folder that exists";
    default: return refusal.text(path);
  }
}

std::optional<std::u16string> outputInTheWay(const std::u16string& outputPath, bool force) {
  // Comes before force is looked at, so force does not lift this refusal.
  if (std::optional<std::u16string> refusal = ownStreamRefusal(outputPath)) return refusal;
  if (!force && pathExists(outputPath) && !isFolder(outputPath)) {
    return OutputRefusal{OutputRefusalReason::kExists, {}}.text(outputPath);
  }
  return std::nullopt;
}

std::optional<std::u16string> fat32Warning(std::uint64_t fileSize) {
  // The limit itself still fits: a file of exactly that size gets no warning, one byte more does.
  if (fileSize <= p2v::kFat32LargestFile) return std::nullopt;
  return u"warning: the output, " + number(fileSize) +
         u" bytes, exceeds 4294967295 bytes (4 GiB - 1), the largest file FAT32 holds; most SD cards use FAT32";
}

double readBytesPerSecond(const P2vLayout& layout, std::int32_t frameRate) {
  // Multiplied in double, so a large record times a high rate cannot overflow: 150000 bytes at 30
  // frames per second give 4500000.
  return static_cast<double>(layout.frameRecordSize()) * frameRate;
}

}  // namespace kelvaro
