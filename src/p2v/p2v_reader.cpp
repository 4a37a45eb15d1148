// The .p2v reader. The writer is buildP2vHeader (p2v_header.cpp) and
// createVideo's frame loop; both share p2v_format.h and computeP2vLayout's
// rule for the audio bytes of a frame.
#include "p2v/p2v_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "analysis/bmp_header.h"
#include "p2v/p2v_layout.h"
#include "platform/failure.h"
#include "platform/little_endian.h"

namespace kelvaro {

namespace {

using little_endian::loadLe16;
using little_endian::loadLe32;

// Reverses storedBits in p2v_header.cpp: the four bytes FF FF FF FF come back as -1, so a negative
// field is seen as negative by the range checks below.
std::int32_t loadSigned32(const std::uint8_t* p) { return static_cast<std::int32_t>(loadLe32(p)); }

// The text of a field: its bytes up to the first zero, at most the field's size.
std::string textField(const std::uint8_t* field) {
  // A field with no zero among its 100 bytes gives end = field + 100, so the search never runs
  // into the next block and the text is then all 100 bytes.
  const std::uint8_t* end = std::find(field, field + p2v::kTextFieldSize, std::uint8_t{0});
  return std::string(field, end);
}

// Four bytes as they would print: ASCII as is, other bytes as \xNN.
std::string tagText(const std::uint8_t* p) {
  // Backslash and double quote are escaped too, because checkHeader puts the result between quotes
  // and an escape must stay distinct from file text. The bytes 42 4D 00 22 give BM\x00\x22.
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = p[i];
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out.push_back(static_cast<char>(b));
    } else {
      // An escape takes four characters and the terminating zero, so it fits in eight.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    }
  }
  return out;
}

std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// channels x bits x samples / 8 by the writer's rule. The header field is
// 32 bits wide while the writer only ever stores a 16-bit channel count.
std::optional<std::int32_t> audioBytesOf(std::uint32_t channels, std::uint16_t bitsPerSample,
                                         std::uint32_t samplesPerFrame) {
  // Without this range check the cast would drop the high bits: a damaged count of 65538 would
  // pass as 2 channels and give a plausible but false size.
  if (channels <= std::numeric_limits<std::uint16_t>::max()) {
    return audioBytesPerFrameOf(static_cast<std::uint16_t>(channels), bitsPerSample, samplesPerFrame);
  }
  // A zero factor makes the product 0 whatever the channel count, so this is a valid size and not
  // an overflow.
  if (bitsPerSample == 0 || samplesPerFrame == 0) return 0;
  return std::nullopt;  // at least 65536 x 1 x 1 x ... beyond what a frame record holds
}

// Problems stay in the order of the calls, and one file can collect several; none of them stops
// the examination.
void addProblem(P2vInfo& info, P2vProblem problem, std::string text) {
  info.inconsistencies.push_back(P2vInconsistency{problem, std::move(text)});
}

// Needs info.header set and the figures derived from it (bmp, wav, audioBytesPerFrame) filled in,
// so examineP2v calls it after those steps. It only records problems and changes no decoded value.
void checkHeader(P2vInfo& info) {
  const P2vHeaderFields& h = *info.header;
  if (h.magic != p2v::kMagic) {
    // The number is turned back into its little-endian bytes so that the message shows them in
    // file order.
    std::uint8_t bytes[4];
    little_endian::putLe32(bytes, h.magic);
    addProblem(info, P2vProblem::kBadMagic,
               "bad magic: the file starts with \"" + tagText(bytes) + "\" (" + hex32(h.magic) + "), not \"P2VF\"");
  }
  if (h.version != p2v::kVersion) {
    addProblem(info, P2vProblem::kBadVersion, "version " + std::to_string(h.version) + ", not 1");
  }
  // One wrong offset is enough to report all four. The mismatch does not affect decoding, which
  // uses the fixed places.
  if (h.wavHeaderOffset != static_cast<std::int32_t>(p2v::kWavHeaderCopyOffset) ||
      h.bmpHeaderOffset != static_cast<std::int32_t>(p2v::kBmpHeaderCopyOffset) ||
      h.titleOffset != static_cast<std::int32_t>(p2v::kTitleOffset) ||
      h.descriptionOffset != static_cast<std::int32_t>(p2v::kDescriptionOffset)) {
    addProblem(info, P2vProblem::kBadBlockOffsets,
               "block offsets " + std::to_string(h.wavHeaderOffset) + ", " + std::to_string(h.bmpHeaderOffset) +
                   ", " + std::to_string(h.titleOffset) + ", " + std::to_string(h.descriptionOffset) +
                   ", not 100, 200, 300, 400");
  }
  if (h.frameRate < 1) {
    addProblem(info, P2vProblem::kBadFrameRate, "frame rate " + std::to_string(h.frameRate) + " is below 1");
  }
  // With either sector count negative, examineP2v leaves frameRecordSize unset, and complete() is
  // then false.
  if (h.videoSectorsPerFrame < 0) {
    addProblem(info, P2vProblem::kNegativeSectors,
               "video sectors per frame " + std::to_string(h.videoSectorsPerFrame) + " is negative");
  }
  if (h.audioSectorsPerFrame < 0) {
    addProblem(info, P2vProblem::kNegativeSectors,
               "audio sectors per frame " + std::to_string(h.audioSectorsPerFrame) + " is negative");
  }
  if (!info.audioBytesPerFrame) {
    addProblem(info, P2vProblem::kAudioBytesOutOfRange,
               "the audio of one frame leaves the 32-bit range: " + std::to_string(h.audioChannels) +
                   " channels x " + std::to_string(info.wav.bitsPerSample) + " bits x " +
                   std::to_string(h.samplesPerFrame) + " samples");
  }
  // The sign test keeps a negative count from being reported twice, since videoAreaSize() gives 0
  // for it. With one sector, a recorded bitmap size of 1000 bytes exceeds 512 and is reported;
  // with two sectors it fits in 1024.
  if (h.videoSectorsPerFrame >= 0 && info.bmp.fileSize > info.videoAreaSize()) {
    addProblem(info, P2vProblem::kVideoAreaTooSmall,
               "the video area of " + std::to_string(h.videoSectorsPerFrame) + " sectors (" +
                   std::to_string(info.videoAreaSize()) + " bytes) cannot hold the bitmap of " +
                   std::to_string(info.bmp.fileSize) + " bytes that the bitmap header copy records");
  }
  // Skipped when the byte count is unknown, which has its own message above. For 2 channels x 16
  // bits x 735 samples a frame needs 2940 bytes: 6 sectors (3072 bytes) hold them, 5 sectors (2560
  // bytes) do not.
  if (h.audioSectorsPerFrame >= 0 && info.audioBytesPerFrame &&
      static_cast<std::uint64_t>(*info.audioBytesPerFrame) > info.audioAreaSize()) {
    addProblem(info, P2vProblem::kAudioAreaTooSmall,
               "the audio area of " + std::to_string(h.audioSectorsPerFrame) + " sectors (" +
                   std::to_string(info.audioAreaSize()) + " bytes) cannot hold the " +
                   std::to_string(*info.audioBytesPerFrame) + " audio bytes of a frame");
  }
}

}  // namespace

// Header sector: the table above buildP2vHeader (p2v_header.cpp), field by field.
std::optional<P2vHeaderFields> decodeP2vHeader(std::span<const std::uint8_t> bytes) {
  // Past this check every fixed offset lies inside the buffer, so the loads below need no bounds
  // checks. The values are taken as they stand; checkHeader judges them later.
  if (bytes.size() < p2v::kHeaderSize) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  P2vHeaderFields h;
  h.magic = loadLe32(p + p2v::kMagicOffset);                                      // magic
  h.version = loadSigned32(p + p2v::kVersionOffset);                              // version
  h.frameRate = loadSigned32(p + p2v::kFrameRateOffset);                          // frameRate
  h.frameCount = loadSigned32(p + p2v::kFrameCountOffset);                        // frameCount
  h.width = loadSigned32(p + p2v::kWidthOffset);                                  // width
  h.height = loadSigned32(p + p2v::kHeightOffset);                                // height
  h.bitsPerPixel = loadSigned32(p + p2v::kBitsPerPixelOffset);                    // bitsPerPixel
  h.audioChannels = loadLe32(p + p2v::kAudioChannelsOffset);                      // audioChannels
  h.audioSampleRate = loadLe32(p + p2v::kAudioSampleRateOffset);                  // audioSampleRate
  h.samplesPerFrame = loadLe32(p + p2v::kSamplesPerFrameOffset);                  // samplesPerFrame
  h.videoSectorsPerFrame = loadSigned32(p + p2v::kVideoSectorsOffset);            // videoSectorsPerFrame
  h.audioSectorsPerFrame = loadSigned32(p + p2v::kAudioSectorsOffset);            // audioSectorsPerFrame
  h.wavHeaderOffset = loadSigned32(p + p2v::kWavHeaderOffsetField);               // wavHeaderOffset
  h.bmpHeaderOffset = loadSigned32(p + p2v::kBmpHeaderOffsetField);               // bmpHeaderOffset
  h.titleOffset = loadSigned32(p + p2v::kTitleOffsetField);                       // titleOffset
  h.descriptionOffset = loadSigned32(p + p2v::kDescriptionOffsetField);           // descriptionOffset
  // The blocks stand at their fixed places whatever the offset fields say.
  std::copy_n(p + p2v::kWavHeaderCopyOffset, p2v::kWavHeaderCopySize, h.wavHeaderCopy.begin());  // wavHeaderCopy
  std::copy_n(p + p2v::kBmpHeaderCopyOffset, p2v::kBmpHeaderCopySize, h.bmpHeaderCopy.begin());  // bmpHeaderCopy
  h.title = textField(p + p2v::kTitleOffset);                                     // title
  h.description = textField(p + p2v::kDescriptionOffset);                         // description
  return h;
}

BmpHeaderCopy decodeBmpHeaderCopy(const std::array<std::uint8_t, p2v::kBmpHeaderCopySize>& bytes) {
  const BmpInfo info = readBmpInfo(bytes);
  BmpHeaderCopy b;
  b.fileSize = info.fileSize;
  b.width = info.width;
  b.height = info.height;
  b.planes = info.planes;
  b.bitsPerPixel = info.bitsPerPixel;
  b.compression = info.compression;
  return b;
}

// Trailing bytes and inconsistencies do not count here. A header that plans no frames is complete
// with no records, provided both sector counts are zero or more.
bool P2vInfo::complete() const {
  return header.has_value() && frameRecordSize.has_value() && recordsPresent == plannedFrames;
}

std::uint64_t P2vInfo::videoAreaSize() const {
  // A negative count would turn into a huge size in the unsigned cast, so it gives 0, as a missing
  // header does.
  if (!header || header->videoSectorsPerFrame < 0) return 0;
  return static_cast<std::uint64_t>(header->videoSectorsPerFrame) * p2v::kSectorSize;
}

std::uint64_t P2vInfo::audioAreaSize() const {
  if (!header || header->audioSectorsPerFrame < 0) return 0;
  return static_cast<std::uint64_t>(header->audioSectorsPerFrame) * p2v::kSectorSize;
}

// Does not check k; readVideo and readAudio do so first. With records of 4608 bytes, record 2
// starts at 512 + 2 x 4608 = 9728.
std::uint64_t P2vInfo::recordOffset(std::uint64_t k) const {
  return p2v::kHeaderSize + k * frameRecordSize.value_or(0);
}

P2vInfo examineP2v(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLength) {
  P2vInfo info;
  info.fileLength = fileLength;
  // Leaves header empty and only fileLength set. It also keeps the subtraction for body below from
  // wrapping.
  if (fileLength < p2v::kHeaderSize) return info;
  info.header = decodeP2vHeader(headerBytes.first(std::min(headerBytes.size(), p2v::kHeaderSize)));
  if (!info.header) return info;
  const P2vHeaderFields& h = *info.header;

  info.bmp = decodeBmpHeaderCopy(h.bmpHeaderCopy);
  info.wav = parseWavHeader(h.wavHeaderCopy);
  // The bits per sample come from the WAV header copy (header bytes 134-135).
  info.audioBytesPerFrame = audioBytesOf(h.audioChannels, info.wav.bitsPerSample, h.samplesPerFrame);
  // A zero or negative count means no records, the same rule as P2vLayout::fileSize().
  info.plannedFrames = h.frameCount > 0 ? static_cast<std::uint64_t>(h.frameCount) : 0;
  if (h.videoSectorsPerFrame >= 0 && h.audioSectorsPerFrame >= 0) {
    info.frameRecordSize = info.videoAreaSize() + info.audioAreaSize();  // at most 2^41 bytes
  }

  const std::uint64_t body = fileLength - p2v::kHeaderSize;
  if (info.frameRecordSize) {
    const std::uint64_t record = *info.frameRecordSize;
    // plannedFrames < 2^31 and record < 2^41: the product can pass 2^64 only
    // in theory, so it is checked rather than assumed.
    if (record == 0 || info.plannedFrames <= (std::numeric_limits<std::uint64_t>::max() - p2v::kHeaderSize) / record) {
      info.expectedFileLength = p2v::kHeaderSize + info.plannedFrames * record;
    }
    // Records of no bytes cannot be counted by division: all planned ones count as present, and
    // whatever follows the header is trailing.
    if (record == 0) {
      info.recordsPresent = info.plannedFrames;
      info.trailingBytes = body;
    } else {
      // The cap at plannedFrames keeps surplus bytes from counting as records. With a body of
      // 10000 bytes and records of 4608, 3 planned frames give 2 present and 784 bytes of a
      // partial third; 2 planned frames give 2 present and 784 trailing bytes.
      info.recordsPresent = std::min(body / record, info.plannedFrames);
      const std::uint64_t used = info.recordsPresent * record;  // at most body
      if (info.recordsPresent < info.plannedFrames) {
        info.partialRecordBytes = body - used;
      } else {
        info.trailingBytes = body - used;
      }
    }
  }

  // Runs even when frameRecordSize is unset, since that is when the negative sector counts need
  // reporting.
  checkHeader(info);
  if (info.trailingBytes > 0) {
    addProblem(info, P2vProblem::kTrailingBytes,
               std::to_string(info.trailingBytes) + " bytes follow the last frame record");
  }
  return info;
}

std::optional<double> playingSeconds(std::uint64_t frames, std::int32_t frameRate) {
  // Rules out division by zero and negative times; 45 frames at rate 30 give 1.5 seconds.
  if (frameRate < 1) return std::nullopt;
  return static_cast<double>(frames) / frameRate;
}

// Shared: inspect, extract and the preview read a file that others may be
// reading too.
P2vReader::P2vReader(const std::u16string& path) : m_file(File::openRead(path, Sharing::kShared)) {
  const std::uint64_t length = m_file.length();
  std::array<std::uint8_t, p2v::kHeaderSize> header{};
  // Asks for at most one sector, and for less when the file is shorter; got then tells how much of
  // the array is file data.
  const std::size_t got = m_file.read(header.data(), static_cast<std::size_t>(std::min<std::uint64_t>(length, header.size())));
  // A file that shrank since its length was taken is judged by what arrived.
  m_info = examineP2v(std::span(header).first(got), got < p2v::kHeaderSize ? got : length);
}

void P2vReader::readVideo(std::uint64_t k, std::span<std::uint8_t> out) {
  // out may be shorter than the area, for example just the bitmap without its sector padding, and
  // receives the area's first bytes. A longer one would run on into the audio area, so it is
  // refused.
  if (k >= m_info.recordsPresent || out.size() > m_info.videoAreaSize()) {
    throw Failure::file(FileCause::kOther, m_file.displayPath(), "frame " + std::to_string(k) + " is not in the file");
  }
  readAt(m_info.recordOffset(k), out);
}

void P2vReader::readAudio(std::uint64_t k, std::span<std::uint8_t> out) {
  if (k >= m_info.recordsPresent || out.size() > m_info.audioAreaSize()) {
    throw Failure::file(FileCause::kOther, m_file.displayPath(), "frame " + std::to_string(k) + " is not in the file");
  }
  // The audio starts after the whole video area, padding included, not after the bitmap's last
  // byte.
  readAt(m_info.recordOffset(k) + m_info.videoAreaSize(), out);
}

void P2vReader::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Nothing to read means no file access, which also covers frames whose area has zero sectors.
  if (out.empty()) return;
  m_file.seek(offset);
  // The record counted as present when the file was opened, but the file may have become shorter
  // since. On this failure out may already be partly overwritten.
  if (m_file.read(out.data(), out.size()) < out.size()) {
    throw Failure::file(FileCause::kOther, m_file.displayPath(), "the file ended inside a frame record");
  }
}

}  // namespace kelvaro
