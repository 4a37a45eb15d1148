// analyseInputs: WAV header, "data" tag, last bitmap, series; the report lines.
#include "commands/input_analysis.h"

#include "analysis/data_tag.h"
#include "commands/host.h"
#include "commands/input_advice.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

std::int32_t low32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

void appendLogLine(std::u16string& log, std::u16string_view label, std::int32_t value) {
  log += label;
  log += formatDecimal(value);
  log += u"\r\n";
}

std::u16string dataStringLine(const std::array<std::uint8_t, 4>& tag) {
  std::u16string line = u"Data String = ";
  for (const std::uint8_t b : tag) {
    // Sign extension: 0x80..0xFF become 0xFF80..0xFFFF; a zero stays a zero character.
    line.push_back(b < 0x80 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xFF00 + b));
  }
  return line;
}

std::optional<InputAnalysis> analyseInputs(Host& host, AnalysisVariant variant, Sharing holds) {
  FormValues& v = host.formValues();
  InputAnalysis result;

  // Step 1: the WAV file, held exclusively until the command closes it.
  result.wav = File::openRead(v.m_wavPath, holds);
  appendLogLine(v.m_log, u"Wav filesize = ", low32(result.wav.length()));
  host.showFormValues();

  // Step 2: the header, one read, count not checked.
  std::array<std::uint8_t, kWavHeaderSize> headerBytes{};
  const std::size_t headerRead = result.wav.read(headerBytes.data(), headerBytes.size());
  const WavHeader& h = result.wavHeader = parseWavHeader(headerBytes);
  // Said before the report's fields, which read the bytes as a WAV header whatever they are.
  if (const auto warning = notRiffWaveWarning(v.m_wavPath, std::span(headerBytes).first(headerRead))) {
    host.advise(*warning);
  }
  appendLogLine(v.m_log, u"Wav Data Size = ", asSigned(h.riffSize));
  appendLogLine(v.m_log, u"Wav Samples/s = ", asSigned(h.sampleRate));
  appendLogLine(v.m_log, u"Wav bits/sample = ", h.bitsPerSample);
  appendLogLine(v.m_log, u"Wav #channels = ", h.channels);
  appendLogLine(v.m_log, u"Wav #bytes/s = ", asSigned(h.byteRate));
  appendLogLine(v.m_log, u"Wav Data bytes = ", asSigned(h.dataSize));
  appendLogLine(v.m_log, u"Wav Audio Format = ", h.audioFormat);
  v.m_log += kAudioFormatLegend;
  appendLogLine(v.m_log, u"Wav Block align = ", h.blockAlign);

  // Step 3: the tag at byte 36, no line break.
  v.m_log += dataStringLine(h.dataTag);

  // Step 4: the "data" tag, searched from byte 36 on.
  WavTagReader reader(result.wav, headerBytes, headerRead);
  if (!reader.findDataTag()) {
    host.messageBox(u"Read Failed.");
    result.wav.close();
    return std::nullopt;
  }
  result.foundDataSize = reader.readLe32Partial();
  appendLogLine(v.m_log, u"#Wave data size = ", asSigned(result.foundDataSize));
  // The reader buffers ahead; the audio starts right behind the size field.
  result.audioOffset = reader.offset();
  result.wav.seek(result.audioOffset);

  // Step 5: the last bitmap, its size, the folder, its first 54 bytes.
  {
    File bitmap;
    try {
      bitmap = File::openRead(v.m_lastBitmapPath, holds);
      result.lastBitmapId = bitmap.id();
      // Held exclusively, the WAV file would keep this second open out.
      if (holds == Sharing::kShared && result.lastBitmapId == result.wav.id()) {
        throw Failure::file(FileCause::kSharingViolation, v.m_lastBitmapPath);
      }
    } catch (const Failure& failure) {
      // The text blames another program; the user gave the same file twice.
      if (failure.cause() == FileCause::kSharingViolation && fileIdOf(toNativePath(v.m_lastBitmapPath)) == result.wav.id()) {
        throw failure.withAdvice(sameFileAdvice(v.m_lastBitmapPath));
      }
      throw;
    }
    result.bitmapFileLength = bitmap.length();
    result.series.bitmapFileSize = low32(result.bitmapFileLength);
    appendLogLine(v.m_log, u"\r\nBmp filesize = ", result.series.bitmapFileSize);
    appendLogLine(v.m_log, u"Bmp sectors = ", sectorsFor(result.series.bitmapFileSize));
    result.series.folder = folderOf(v.m_lastBitmapPath);
    v.m_bitmapFolder = result.series.folder;
    std::optional<std::size_t> got;
    // Show Info Only needs no header bytes: they are read for the warning
    // alone, into bytes of their own (the analysis keeps its header zero, as
    // its contract says), and a read that fails ends nothing here.
    std::array<std::uint8_t, kBitmapHeaderSize> warningBytes{};
    std::array<std::uint8_t, kBitmapHeaderSize>& header =
        variant == AnalysisVariant::kCreateVideo ? result.bitmapHeaderBytes : warningBytes;
    if (variant == AnalysisVariant::kCreateVideo) {
      got = bitmap.read(header.data(), header.size());
    } else {
      try {
        got = bitmap.read(header.data(), header.size());
      } catch (const Failure&) {
      }
    }
    if (got) {
      if (const auto warning = notBitmapWarning(v.m_lastBitmapPath, std::span(header).first(*got))) {
        host.advise(*warning);
      }
    }
    bitmap.close();
  }

  // Step 6: last index and digit count from the last title.
  const TrailingDigits last = trailingDigits(v.m_lastBitmapTitle);
  result.series.lastIndex = last.value;
  result.series.digitCount = last.digitCount;
  appendLogLine(v.m_log, u"Last bitmap index = ", last.value);
  appendLogLine(v.m_log, u"#numeric digits in bmp filename = ", last.digitCount);

  // Step 7: the all-zeros mode, then the first index.
  if (v.m_firstIsZero == CheckState::kTicked) v.m_firstBitmapTitle = kAllZerosTitle;
  const std::optional<std::int32_t> first = firstIndexOf(v.m_firstBitmapTitle, v.m_lastBitmapTitle.size());
  if (!first) throw Failure::invalidArgument().withAdvice(invalidArgumentAdvice(v));
  result.series.firstIndex = *first;
  appendLogLine(v.m_log, u"first bitmap index = ", *first);

  // Step 8: the prefix.
  result.series.prefix = seriesPrefix(v.m_lastBitmapTitle, last.digitCount);
  v.m_log += u"Bmp Filename Prefix = (";
  v.m_log += result.series.prefix;
  v.m_log += u")\r\n";
  return result;
}

}  // namespace kelvaro
