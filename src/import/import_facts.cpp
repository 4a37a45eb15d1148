// planImport: the frames and the file of an import, from the settings and
// the source's outline (import_facts.h).
#include "import/import_facts.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <variant>

#include "analysis/wav_header.h"
#include "p2v/header_text.h"
#include "p2v/p2v_layout.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import {

namespace {

// a x b / c rounded to the nearest, halves up; the largest int64 where that
// does not fit. Requires: a >= 0, b >= 0, c > 0, (c - 1) x b fits.
std::int64_t rescaleNearest(std::int64_t a, std::int64_t b, std::int64_t c) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Splitting a into whole multiples of c and a remainder avoids forming a x b, which may not fit.
  // 3336667 microseconds at 30 frames per second: whole is 3, part is (336667 x 30 + 500000) /
  // 1000000 = 10, and the result is 3 x 30 + 10 = 100.
  const std::int64_t whole = a / c;
  // Tested by dividing, before the multiplication, since signed overflow is undefined; the check
  // on b keeps the test from dividing by zero.
  if (b != 0 && whole > kMax / b) return kMax;
  const std::int64_t part = ((a % c) * b + c / 2) / c;
  return whole * b > kMax - part ? kMax : whole * b + part;
}

std::u16string number(std::uint64_t v) { return asciiToUtf16(std::to_string(v)); }

std::u16string seconds(std::int64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(micros) / 1e6);
  return asciiToUtf16(text);
}

// A rate as a person writes it: 25, 29.97, 0.5, 100000.
std::u16string rateText(std::int64_t num, std::int64_t den) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(num) / static_cast<double>(den));
  // The point that "%.2f" writes stops the loop below, so the zeros of the whole number stay:
  // 100000.00 becomes 100000, 0.50 becomes 0.5.
  std::string t(text);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return asciiToUtf16(t);
}

// The rate the video states, rounded, where a .p2v file takes it.
std::optional<std::int32_t> statedFrameRate(const SourceOutline& source) {
  if (source.rateNum <= 0 || source.rateDen <= 0) return std::nullopt;
  // Halves go up: 30000/1001 gives (30000 + 500) / 1001 = 30, and 1/2 gives 1. The range is
  // checked after rounding, so 2/5 becomes 0 and is refused.
  const std::int64_t fps = rescaleNearest(1, source.rateNum, source.rateDen);
  if (fps < 1 || fps > 1000) return std::nullopt;
  return static_cast<std::int32_t>(fps);
}

std::int32_t frameRateOf(const SourceOutline& source, const NoteSink& notes) {
  if (source.still) return kStillFrameRate;
  if (const std::optional<std::int32_t> stated = statedFrameRate(source)) return *stated;
  if (notes && source.rateNum > 0 && source.rateDen > 0) {
    notes(u"the video states " + rateText(source.rateNum, source.rateDen) +
          u" frames per second, outside the 1 to 1000 a .p2v file takes: using 30 frames per second "
          u"(--frame-rate chooses the rate)");
  } else if (notes) {
    notes(u"the video does not state its frame rate: using 30 frames per second (--frame-rate chooses the rate)");
  }
  return 30;
}

}  // namespace

std::int32_t plannedFrameRate(const ImportSettings& settings, const SourceOutline& source) {
  // Shares frameRateOf with planImport so that both settle on the same rate; the empty sink keeps
  // this call from sending the note a second time.
  return settings.frameRate ? *settings.frameRate : frameRateOf(source, {});
}

std::int64_t unstatedPictureTicks(std::int64_t rateNum, std::int64_t rateDen, std::int32_t plannedRate,
                                  std::int64_t tickNum, std::int64_t tickDen) {
  if (rateNum <= 0 || rateDen <= 0) {
    rateNum = plannedRate;
    rateDen = 1;
  }
  // rateDen / rateNum seconds in ticks, to the nearest (halves up); each
  // product of two numbers under 2^32 fits 64 bits
  const std::uint64_t seconds = static_cast<std::uint64_t>(rateDen) * static_cast<std::uint64_t>(tickDen);
  const std::uint64_t tick = static_cast<std::uint64_t>(rateNum) * static_cast<std::uint64_t>(tickNum);
  // The remainder is compared with half of tick, rounded up, rather than doubled, which could
  // overflow. 60 frames per second in 1 ms ticks: 1000 / 60 is 16, remainder 40, which is at least
  // 30, so 17.
  const std::uint64_t ticks = seconds / tick + (seconds % tick >= tick - tick / 2 ? 1 : 0);
  // A picture shorter than half a tick still gets one: 1000 frames per second in 1/25 s ticks
  // comes to 0. The upper bound keeps the cast to a signed value in range.
  return ticks < 1 ? 1 : static_cast<std::int64_t>(std::min<std::uint64_t>(ticks, std::numeric_limits<std::int64_t>::max()));
}

// Settles the rate first, as the frame count and the samples per frame both follow from it, then
// the sound, the bitmap and the file size. Notes go out as they arise, so a caller may have heard
// some before an exception ends the plan.
ImportFacts planImport(const std::u16string& path, const ImportSettings& settings, const SourceOutline& source,
                       const NoteSink& notes) {
  const auto note = [&](const std::u16string& text) {
    if (notes) notes(text);
  };
  ImportFacts facts;
  facts.frameRate = settings.frameRate ? *settings.frameRate : frameRateOf(source, notes);
  const std::int32_t fps = facts.frameRate;

  if (source.still) {
    note(u"the video is one still picture (the cover art of its sound): shown for the " + seconds(source.lengthMicros) +
         u" s of the sound at " + number(static_cast<std::uint64_t>(fps)) + u" frames per second");
  } else if (!source.lengthStated) {
    // nothing to tell a cut from a whole file by: the user hears what was found
    note(u"the file does not state its length: its picture runs " + seconds(source.lengthMicros) + u" s");
  }

  // The frame count, from where the picture ends.
  // A length at or below zero (a stream that ends before the file starts,
  // or a stated length that overflowed the clock) is no picture at all.
  if (source.lengthMicros <= 0) throw ImportError(path + u" holds no picture that can be decoded");
  const std::int64_t available = source.lengthMicros - std::max<std::int64_t>(settings.startMicros, 0);
  if (available <= 0 && settings.startMicros == 0) throw ImportError(path + u" holds no picture that can be decoded");
  if (available <= 0) {
    throw ImportError(u"the start, " + seconds(settings.startMicros) + u" s, is at or past the end of " + path +
                      u" (" + seconds(source.lengthMicros) + u" s)");
  }
  // A picture shorter than half a frame still makes one: 10 ms at 30 frames per second is 0.3
  // frames, which rounds to 0 and is raised to 1.
  std::int64_t frames = std::max<std::int64_t>(1, rescaleNearest(available, fps, 1000000));
  if (settings.durationMicros) {
    const std::int64_t wanted =
        std::max<std::int64_t>(1, rescaleNearest(std::max<std::int64_t>(*settings.durationMicros, 0), fps, 1000000));
    // Compared in frames, not in time: at 30 frames per second, 10.01 s wanted of a 10 s video is
    // 300 frames either way and needs no note.
    if (wanted > frames) {
      note(u"the video holds only " + seconds(available) + u" s from the start: importing those");
    } else {
      frames = wanted;
    }
  }
  // Checked while the count is still 64 bits wide, before the cast below; a count that
  // rescaleNearest saturated ends here as well.
  if (frames > std::numeric_limits<std::int32_t>::max()) {
    throw ImportError(path + u" is too long: " + number(static_cast<std::uint64_t>(frames)) +
                      u" frames do not fit the frame count of a .p2v file");
  }
  facts.frameCount = static_cast<std::int32_t>(frames);

  if (source.soundChannels == 0) note(u"the video has no sound: the frames carry silence");
  // Without a setting, mono stays mono and everything else becomes stereo, including more than two
  // channels and the silence of a video without sound.
  facts.channels = settings.channels ? *settings.channels : static_cast<std::uint16_t>(source.soundChannels == 1 ? 1 : 2);
  facts.bitsPerSample = settings.bitsPerSample;
  facts.sampleRate = settings.sampleRate ? *settings.sampleRate : defaultSampleRate(fps);
  // The default rate is a multiple of fps, so just a rate from the settings can fail here. 44100
  // Hz at 24 frames per second leaves half a sample per frame; the text then offers 44088 and
  // 44112.
  if (facts.sampleRate % static_cast<std::uint32_t>(fps) != 0) {
    const NearbyRates nearby = nearbySampleRates(facts.sampleRate, fps);
    throw SettingsError(u"a sample rate of " + number(facts.sampleRate) +
                        u" Hz gives no whole number of samples per frame at " + number(static_cast<std::uint32_t>(fps)) +
                        u" frames per second; the nearest that do are " + number(nearby.below) + u" and " +
                        number(nearby.above));
  }
  facts.samplesPerFrame = facts.sampleRate / static_cast<std::uint32_t>(fps);

  // The bitmap every frame fills.
  const std::optional<BmpLayout> layout = bmpLayout(static_cast<std::uint32_t>(settings.width),
                                                    static_cast<std::uint32_t>(settings.height), settings.bitmapBits);
  if (!layout) throw SettingsError(u"a bitmap of that size does not fit the 32-bit sizes of a BMP file");
  facts.bitmap = *layout;
  std::array<std::uint8_t, kBmpHeadersSize + kBmpPaletteSize> headers{};
  putBmpHeaders(headers, *layout, BmpPalette::kRgb332);
  std::copy_n(headers.begin(), facts.bmpHeader.size(), facts.bmpHeader.begin());

  // The header's WAV copy describes the audio the frames hold.
  const std::optional<std::int32_t> audioBytesPerFrame =
      audioBytesPerFrameOf(facts.channels, facts.bitsPerSample, facts.samplesPerFrame);
  if (!audioBytesPerFrame) throw SettingsError(u"a frame's sound does not fit a .p2v frame record");
  facts.audioBytesPerFrame = static_cast<std::uint32_t>(*audioBytesPerFrame);
  const std::uint64_t dataSize = std::uint64_t{facts.audioBytesPerFrame} * static_cast<std::uint64_t>(frames);
  // The WAV header states its data size in 32 bits, so a longer import states the cap instead of a
  // wrapped number; the frames themselves are not shortened.
  facts.wavHeader = canonicalWavHeader(facts.channels, facts.sampleRate, facts.bitsPerSample,
                                       static_cast<std::uint32_t>(std::min<std::uint64_t>(dataSize, kMaxWavDataSize)));

  const FrameSourceFacts sourceFacts = frameSourceFactsOf(facts);
  const LayoutResult planned = computeP2vLayout(sourceFacts.audio, sourceFacts.bitmap, fps, 0, facts.frameCount - 1);
  if (const auto* outOfRange = std::get_if<LayoutOutOfRange>(&planned)) {
    throw ImportError(asciiToUtf16(outOfRange->text));
  }
  const P2vLayout& p2v = std::get<P2vLayout>(planned);
  facts.fileSize = p2v.fileSize();
  // A file of exactly the limit still passes.
  if (facts.fileSize > p2v::kFat32LargestFile && !settings.allowLarge) {
    throw TooLargeError(u"the .p2v file would be " + number(facts.fileSize) +
                            u" bytes, more than the 4 GiB - 1 a FAT32 card holds in one file; " +
                            asciiToUtf16(framesThatFitText(p2v.frameRecordSize(), fps)) +
                            u" fit at these settings (--allow-large writes it anyway)",
                        framesThatFit(p2v.frameRecordSize()), fps);
  }
  // A title set to empty text stays empty: the file's name stands in just where none was set.
  facts.title = settings.title ? *settings.title : fileTitleOf(path);
  facts.description = settings.description;
  // The facts keep both texts whole; a cut is noted here, not made.
  for (const auto& [name, text] : {std::pair{"title", &facts.title}, std::pair{"description", &facts.description}}) {
    if (const auto cut = headerTextCutNote(name, *text)) note(asciiToUtf16(*cut));
  }
  return facts;
}

FrameSourceFacts frameSourceFactsOf(const ImportFacts& facts) {
  FrameSourceFacts f;
  f.audio = AudioFormat{facts.channels, facts.sampleRate, facts.bitsPerSample};
  // Every frame's bitmap is written bottom-up: its header states the height as it is.
  f.bitmap = BitmapSize{static_cast<std::int32_t>(facts.bitmap.width), static_cast<std::int32_t>(facts.bitmap.height),
                        facts.bitmap.bitsPerPixel, facts.bitmap.fileSize};
  f.wavHeaderBytes = facts.wavHeader;
  f.bitmapHeaderBytes = facts.bmpHeader;
  return f;
}

std::vector<std::uint8_t> blankBitmap(const BmpLayout& layout) {
  std::vector<std::uint8_t> file(layout.fileSize, 0);
  std::array<std::uint8_t, kBmpHeadersSize + kBmpPaletteSize> headers{};
  putBmpHeaders(headers, layout, BmpPalette::kRgb332);
  // Stops at pixelOffset so that no palette bytes land on the pixels of a layout without one. The
  // zero fill is black at 8 bits too, as index 0 of a 3-3-2 palette has no red, green or blue.
  std::copy_n(headers.begin(), std::min<std::size_t>(layout.pixelOffset, headers.size()), file.begin());
  return file;
}

std::u16string paddedSoundNote(bool started, std::uint64_t paddedSamples, std::uint32_t sampleRate) {
  if (!started) return u"the sound holds nothing that can be decoded: the frames carry silence";
  // Whole seconds and the rest are scaled apart so that the products with a million stay small:
  // 72000 samples at 48000 Hz give 1000000 + 24000 x 1000000 / 48000 = 1500000. Requires a
  // sampleRate above zero.
  const std::uint64_t micros = paddedSamples / sampleRate * 1'000'000 + paddedSamples % sampleRate * 1'000'000 / sampleRate;
  // Under a tenth of a second in milliseconds ("0.00 s" would say nothing);
  // under half of one, nothing to hear and no note.
  if (micros < 500) return {};
  const std::u16string length =
      micros < 99'500 ? number((micros + 500) / 1000) + u" ms" : seconds(static_cast<std::int64_t>(micros)) + u" s";
  return u"the sound ends " + length + u" before the picture: silence fills the rest";
}

bool pictureCutShort(bool pictureEnded, std::int64_t slot, std::int64_t coveredEnd, std::int32_t frameCount) {
  constexpr std::int64_t kEndTolerance = 2;
  // coveredEnd is the first slot not covered, so slots before it are still served. With a
  // frameCount of 300, a picture with a coveredEnd of 298 lacks 2 slots and passes; one with 297
  // lacks 3 and is cut short once slot reaches 297.
  return pictureEnded && slot >= coveredEnd && frameCount - coveredEnd > kEndTolerance;
}

std::u16string cutShortText(const std::u16string& path, std::int64_t coveredEnd, std::int32_t frameCount) {
  return path + u" is cut short: its picture ends at frame " +
         number(static_cast<std::uint64_t>(std::max<std::int64_t>(coveredEnd, 0))) + u" of " +
         number(static_cast<std::uint64_t>(frameCount));
}

}  // namespace kelvaro::import
