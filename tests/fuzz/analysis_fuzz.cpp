// Fuzz target: analyseInputs on arbitrary WAV bytes, last and first titles,
// bitmap size, both variants and planted file faults, over files in memory
// (MemoryFileSystem: no disk is touched); and the in-memory "data" search
// over the same bytes, whole and in arbitrary pieces.
//
// Input: WAV bytes | last title | first title | trailer (5 bytes), where the
// trailer, read from the end, is
//   offset  size  field
//   0       2     bitmap size, LE16, low 12 bits (0 .. 4095 bytes)
//   2       1     last title length in UTF-16 units
//   3       1     first title length in UTF-16 units
//   4       1     flags: bit 0 Create Video variant, bit 1 all-zeros mode,
//                 bit 2 every read of the WAV fails (EIO), bit 3 the last
//                 bitmap is the WAV file itself, bit 4 the last bitmap is missing
// and each title is its length x 2 bytes of UTF-16LE (cut short when the
// input is too short). A plain WAV file is thus mostly read as a WAV file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/data_tag.h"
#include "commands/host.h"
#include "commands/input_analysis.h"
#include "platform/failure.h"
#include "platform/memory_file_system.h"
#include "platform/text.h"

namespace {

using kelvaro::FormValues;

// Stops the run with a message libFuzzer shows as a crash.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "analysis_fuzz: check failed: %s\n", what);
  std::abort();
}

class FuzzHost final : public kelvaro::Host {
 public:
  FormValues values;
  std::vector<std::u16string> messages;
  int shows = 0;

  FormValues& formValues() override { return values; }
  bool loadFormValues() override { return true; }
  void showFormValues() override { ++shows; }
  void messageBox(std::u16string_view text) override { messages.emplace_back(text); }
  void setProgressRange(std::int32_t) override {}
  void setProgressPosition(std::int32_t) override {}
  std::optional<kelvaro::SaveAnswer> askSavePath(const kelvaro::SaveRequest&) override { return std::nullopt; }
  void reportError(std::u16string_view, kelvaro::ErrorSeverity) override {}
};

// The files of one input, rebuilt for each.
kelvaro::MemoryFileSystem& tree() {
  static kelvaro::MemoryFileSystem files;
  files.install();
  return files;
}

constexpr char kWavPath[] = "/clips/in.wav";
constexpr char kBitmapPath[] = "/clips/frames/last.bmp";

std::u16string utf16le(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

// The match written out plainly, one byte at a time, as the reference: the
// offset just behind the first accepted "data" at or after byte 36.
std::optional<std::size_t> referenceTag(std::span<const std::uint8_t> wav) {
  static constexpr std::uint8_t kTag[] = {'d', 'a', 't', 'a'};
  int state = 0;
  for (std::size_t i = kelvaro::kTagSearchStart; i < wav.size(); ++i) {
    if (wav[i] == kTag[state]) {
      if (++state == 4) return i + 1;
    } else {
      state = 0;  // the breaking byte is not tested again as a 'd'
    }
  }
  return std::nullopt;
}

struct Digits {
  std::uint32_t value = 0;
  std::int32_t count = 0;
  bool tooShort = false;
};

// The last title's trailing digits (its first character never counts).
Digits referenceLast(const std::u16string& title) {
  Digits d;
  std::uint32_t weight = 1;
  for (std::size_t p = title.size(); p > 1; --p) {
    const char16_t c = title[p - 1];
    if (c < u'0' || c > u'9') break;
    d.value += (c - u'0') * weight;
    weight *= 10;
    ++d.count;
  }
  return d;
}

// The first title read at the last title's positions.
Digits referenceFirst(const std::u16string& first, std::size_t lastLength) {
  Digits d;
  std::uint32_t weight = 1;
  for (std::size_t p = lastLength; p > 1; --p) {
    const std::size_t at = p - 1;
    if (at > first.size()) {
      d.tooShort = true;
      return d;
    }
    if (at == first.size()) break;
    const char16_t c = first[at];
    if (c < u'0' || c > u'9') break;
    d.value += (c - u'0') * weight;
    weight *= 10;
  }
  return d;
}

// Runs the in-memory search over bytes cut into pieces at the given
// lengths, carrying the state across: it must agree with one whole pass.
void checkPieces(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> cuts) {
  const std::optional<std::size_t> whole = kelvaro::findDataTag(bytes);
  kelvaro::TagState state = kelvaro::TagState::kExpectD;
  std::size_t start = 0;
  std::size_t k = 0;
  std::optional<std::size_t> pieced;
  while (start < bytes.size()) {
    const std::size_t length = std::min<std::size_t>(bytes.size() - start, k < cuts.size() ? cuts[k++] % 9 + 1 : 64);
    if (const auto behind = kelvaro::scanForDataTag(bytes.subspan(start, length), state)) {
      pieced = start + *behind;
      break;
    }
    start += length;
  }
  check(whole == pieced, "the search in pieces agrees with one pass");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::uint8_t trailer[5] = {};
  const std::size_t trailerSize = std::min<std::size_t>(size, 5);
  std::memcpy(trailer + (5 - trailerSize), data + size - trailerSize, trailerSize);
  std::size_t rest = size - trailerSize;
  const std::size_t bitmapSize = (trailer[0] | (trailer[1] << 8)) & 0x0FFF;
  const std::size_t firstBytes = std::min<std::size_t>(rest, std::size_t{trailer[3]} * 2);
  rest -= firstBytes;
  const std::size_t lastBytes = std::min<std::size_t>(rest, std::size_t{trailer[2]} * 2);
  rest -= lastBytes;
  const std::span<const std::uint8_t> wav = input.first(rest);
  const std::u16string lastTitle = utf16le(input.subspan(rest, lastBytes));
  const std::u16string firstTitle = utf16le(input.subspan(rest + lastBytes, firstBytes));
  const bool createVariant = (trailer[4] & 1) != 0;
  const bool allZeros = (trailer[4] & 2) != 0;
  const bool wavReadsFail = (trailer[4] & 4) != 0;
  const bool bitmapIsTheWav = (trailer[4] & 8) != 0;
  const bool bitmapMissing = (trailer[4] & 16) != 0 && !bitmapIsTheWav;

  // The in-memory search: from byte 36 on, whole and in pieces.
  const std::optional<std::size_t> tag = referenceTag(wav);
  if (wav.size() > kelvaro::kTagSearchStart) {
    const auto searched = wav.subspan(kelvaro::kTagSearchStart);
    const std::optional<std::size_t> inMemory = kelvaro::findDataTag(searched);
    check(inMemory.has_value() == tag.has_value(), "in-memory search finds the tag the reference finds");
    if (inMemory) check(*inMemory + kelvaro::kTagSearchStart == *tag, "in-memory search stops where the reference does");
    checkPieces(searched, input.subspan(rest));
  }

  // The analysis over files in memory.
  kelvaro::MemoryFileSystem& files = tree();
  files.clear();
  files.addFile(kWavPath, wav);
  std::vector<std::uint8_t> bitmap(bitmapSize);
  for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<std::uint8_t>(i * 7 + 1);
  if (!bitmapMissing) files.addFile(kBitmapPath, bitmap);
  files.addFolder("/clips/frames");  // also when the bitmap is missing: the folder is there
  if (wavReadsFail) files.failReadsOf(kWavPath, EIO);
  const std::string bitmapPath = bitmapIsTheWav ? kWavPath : kBitmapPath;
  const std::string wavPath = kWavPath;

  FuzzHost host;
  FormValues& v = host.values;
  v.m_wavPath = kelvaro::fromUtf8(wavPath).value();
  v.m_lastBitmapPath = kelvaro::fromUtf8(bitmapPath).value();
  v.m_lastBitmapTitle = lastTitle;
  v.m_firstBitmapTitle = firstTitle;
  v.m_firstIsZero = allZeros ? kelvaro::CheckState::kTicked : kelvaro::CheckState::kClear;
  const std::u16string opening = createVariant ? u"Creating Video...\r\n" : u"Showing Info...\r\n";
  v.m_log = opening;

  const Digits last = referenceLast(lastTitle);
  const Digits first = referenceFirst(allZeros ? std::u16string(kelvaro::kAllZerosTitle) : firstTitle, lastTitle.size());
  const auto variant = createVariant ? kelvaro::AnalysisVariant::kCreateVideo : kelvaro::AnalysisVariant::kShowInfoOnly;
  // What the inputs call for: the first failure on the analysis' way, in
  // its order (the WAV's header read, the tag, the last bitmap, the titles).
  const bool tagFound = tag.has_value() && !wavReadsFail;
  const bool bitmapFails = tagFound && (bitmapIsTheWav || bitmapMissing);
  try {
    std::optional<kelvaro::InputAnalysis> result = kelvaro::analyseInputs(host, variant);
    check(!wavReadsFail && !bitmapFails, "the planted fault is reported");
    check(host.shows == 1, "one show form values, after the first line");
    const std::u16string firstLine = opening + u"Wav filesize = " + kelvaro::formatDecimal(static_cast<std::int32_t>(wav.size())) + u"\r\n";
    check(v.m_log.compare(0, firstLine.size(), firstLine) == 0, "the log opens with the file size");
    if (!result) {
      check(!tag, "Read Failed. only when no tag is there");
      check(host.messages.size() == 1 && host.messages[0] == u"Read Failed.", "Read Failed. shown once");
      check(files.openCount() == 0, "the WAV file is closed after Read Failed.");
    } else {
      check(tag.has_value(), "a tag was found");
      check(files.openCount() == 1, "only the WAV file stays open, for the run");
      check(host.messages.empty(), "no message after a found tag");
      std::uint32_t size32 = 0;
      for (std::size_t k = 0; k < 4 && *tag + k < wav.size(); ++k) size32 |= std::uint32_t{wav[*tag + k]} << (8 * k);
      check(result->foundDataSize == size32, "foundDataSize is the four bytes behind the tag");
      // The WAV file stands at the first audio byte.
      std::uint8_t next[8] = {};
      const std::size_t got = result->wav.read(next, sizeof next);
      const std::size_t audioStart = std::min(wav.size(), *tag + 4);
      check(got == std::min<std::size_t>(8, wav.size() - audioStart), "the audio left behind the size field");
      check(std::memcmp(next, wav.data() + audioStart, got) == 0, "the audio starts behind the size field");
      check(result->series.bitmapFileSize == static_cast<std::int32_t>(bitmapSize), "bitmapFileSize");
      check(result->series.lastIndex == static_cast<std::int32_t>(last.value), "lastIndex");
      check(result->series.digitCount == last.count, "digitCount");
      check(!first.tooShort && result->series.firstIndex == static_cast<std::int32_t>(first.value), "firstIndex");
      check(result->series.prefix == lastTitle.substr(0, lastTitle.size() - static_cast<std::size_t>(last.count)),
            "prefix");
      check(result->series.folder == u"/clips/frames/", "the folder of the last bitmap");
      for (std::size_t k = 0; k < kelvaro::kBitmapHeaderSize; ++k) {
        const std::uint8_t expected = createVariant && k < bitmap.size() ? bitmap[k] : 0;
        check(result->bitmapHeaderBytes[k] == expected, "bitmapHeaderBytes");
      }
      check(kelvaro::frameBitmapPath(result->series, result->series.lastIndex).size() < 64 + 2 * lastTitle.size(),
            "a frame path of bounded length");
    }
  } catch (const kelvaro::Failure& failure) {
    if (wavReadsFail) {
      check(failure.kind() == kelvaro::FailureKind::kFile && failure.cause() == kelvaro::FileCause::kHardwareIo &&
                failure.path() == v.m_wavPath,
            "a failing WAV read is an I/O failure naming the WAV");
      check(host.shows == 1, "the failing read comes after the first line is shown");
    } else if (bitmapFails) {
      const kelvaro::FileCause cause =
          bitmapIsTheWav ? kelvaro::FileCause::kSharingViolation : kelvaro::FileCause::kNotFound;
      check(failure.kind() == kelvaro::FailureKind::kFile && failure.cause() == cause &&
                failure.path() == v.m_lastBitmapPath,
            "the WAV given as the last bitmap is held; a missing bitmap is not found");
    } else {
      check(failure.kind() == kelvaro::FailureKind::kInvalidArgument, "only the invalid-argument failure");
      check(tag.has_value() && first.tooShort, "the invalid-argument failure only for a first title too short");
    }
    check(host.messages.empty(), "a failure shows no message of the analysis");
  }

  // Every file the analysis opened is closed again, and none was written.
  check(files.openCount() == 0, "no file left open");
  check(files.bytesWritten() == 0 && *files.bytesOf(kWavPath) == std::vector<std::uint8_t>(wav.begin(), wav.end()),
        "the analysis writes nothing");
  return 0;
}
