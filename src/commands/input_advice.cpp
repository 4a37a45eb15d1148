// The analysis' advice lines.
#include "commands/input_advice.h"

#include "analysis/bitmap_series.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// The length check comes first, so a file too short to hold the text at that place counts as not
// matching and nothing is read past its end.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  if (bytes.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// "(it starts with "ID3\x04")" or "(it is empty)".
std::u16string firstBytesText(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return u"(it is empty)";
  // The span may hold fewer than four bytes, and first() must not be asked for more than there
  // are.
  return u"(it starts with \"" + shownBytes(bytes.first(std::min<std::size_t>(bytes.size(), 4))) + u"\")";
}

std::u16string decimal(std::size_t n) { return formatDecimal(static_cast<std::int32_t>(n)); }

}  // namespace

// The backslash and the quote are escaped as well, because the result is shown between quotes and
// a literal \x must not look like an escape. The bytes 49 44 33 04 give ID3\x04.
std::u16string shownBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (const std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out.push_back(static_cast<char16_t>(b));
    } else {
      out += u"\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

std::optional<std::u16string> notRiffWaveWarning(std::u16string_view wavPath, std::span<const std::uint8_t> firstBytes) {
  // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not compared.
  // Fewer than 12 bytes cannot pass the second test and bring the warning.
  if (startsWith(firstBytes, 0, "RIFF") && startsWith(firstBytes, 8, "WAVE")) return std::nullopt;
  return u"warning: " + std::u16string(wavPath) + u" is not a RIFF/WAVE file " + firstBytesText(firstBytes) +
         u", so the report's Wav fields are not a WAV header's: convert the sound to a PCM WAV file, e.g. "
         u"ffmpeg -i IN -ar 44100 -ac 2 -c:a pcm_s16le OUT.wav";
}

std::optional<std::u16string> notBitmapWarning(std::u16string_view bitmapPath, std::span<const std::uint8_t> firstBytes) {
  if (startsWith(firstBytes, 0, "BM")) return std::nullopt;
  return u"warning: " + std::u16string(bitmapPath) + u" is not a BMP file " + firstBytesText(firstBytes) +
         u", so the report's width, height and bpp are not a bitmap's: convert the frames to BMP, e.g. "
         u"convert IN -type TrueColor BMP3:OUT.bmp";
}

std::u16string invalidArgumentAdvice(const FormValues& v) {
  const std::u16string& last = v.m_lastBitmapTitle;
  // In this mode analyseInputs has replaced the first title with the zeros, so naming it to the
  // user would make no sense; the advice works from the last bitmap alone.
  if (v.m_firstIsZero == CheckState::kTicked) {
    // The fourteen zeros that stand for the first title reach positions up
    // to 14, so a last title of 16 or more characters cannot be read.
    const std::int32_t digits = trailingDigits(last).digitCount;
    const std::u16string lastName = fileNameOf(v.m_lastBitmapPath);
    // What follows the title in the file name, with its dot. The min keeps substr from throwing if
    // the title is longer than the name.
    const std::u16string extension = lastName.substr(std::min(last.size(), lastName.size()));
    // Builds the name that frame 0 would have beside the last bitmap: clip_scene_00120.bmp has
    // five digits, so the guess is clip_scene_00000.bmp in the same folder.
    const std::u16string first =
        folderOf(v.m_lastBitmapPath) + seriesPrefix(last, digits) + frameDigits(0, digits) + extension;
    std::u16string text = u"the last bitmap's name, " + last + u", has " + decimal(last.size()) +
                          u" characters before its extension; a series that starts at 0 is read from names of "
                          u"up to 15: ";
    // The guess is offered only if a file's identity can be got at that path; otherwise the advice
    // keeps to the bare option, so the user is not sent to a file that is not there.
    if (fileIdOf(toNativePath(first))) return text + u"name its first bitmap, --first-bitmap " + first;
    return text + u"name its first bitmap with --first-bitmap FILE";
  }
  // Here both titles are the user's own, so both are shown with their lengths, which let the user
  // see the mismatch.
  const std::u16string& first = v.m_firstBitmapTitle;
  return u"the first bitmap's name, " + first + u" (" + decimal(first.size()) +
         u" characters), is two or more characters shorter than the last bitmap's, " + last + u" (" +
         decimal(last.size()) + u"), so its index digits cannot be read at the same places: give the first and "
         u"the last bitmap of one series";
}

// Claims that no other program holds the file, so it fits only after the caller has matched the
// identities of the two files, as analyseInputs does before attaching it.
std::u16string sameFileAdvice(std::u16string_view path) {
  return std::u16string(path) +
         u" is given as the WAV file and as the last bitmap; no other program holds it: give the sound as --wav "
         u"and the series' last bitmap as --last-bitmap";
}

}  // namespace kelvaro
