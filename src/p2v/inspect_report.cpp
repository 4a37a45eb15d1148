// The inspect report, built from what P2vReader found.
#include "p2v/inspect_report.h"

#include <array>

#include "platform/little_endian.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// Turns a P2vInfo into labelled, typed values and plain verdict lines. The small helpers wrap each
// value with its kind, addSections arranges them into sections, and verdictsOf puts the same
// findings into sentences. inspectReport joins the two and copies the raw counts and flags beside
// them. A file without a whole header takes a short path through both halves: one section and one
// verdict.
ReportValue number(std::int64_t v) { return {ReportValue::Kind::kSigned, v, 0, 0, {}}; }
ReportValue number(std::uint64_t v) { return {ReportValue::Kind::kUnsigned, 0, v, 0, {}}; }
// Widening to 64 bits keeps the sign, so a height of -480 is still reported as -480.
ReportValue number(std::int32_t v) { return number(std::int64_t{v}); }
ReportValue number(std::uint32_t v) { return number(std::uint64_t{v}); }
ReportValue decimal(double v) { return {ReportValue::Kind::kDecimal, 0, 0, v, {}}; }
// The string must already be UTF-8; 8-bit header bytes go through headerText first.
ReportValue text(std::string utf8) { return {ReportValue::Kind::kText, 0, 0, 0, std::move(utf8)}; }

// 8-bit header text shown as Windows-1252.
std::string headerText(const std::string& bytes) { return toUtf8(fromWindows1252(bytes)); }

// Four tag bytes as Windows-1252 text.
std::string tagText(const std::array<std::uint8_t, 4>& tag) {
  // Building from the iterator pair keeps all four bytes, even a zero, where a C string would end
  // at the first one.
  return headerText(std::string(tag.begin(), tag.end()));
}

// Each entry has a spaced label and a camelCase key. Keys such as width and bitsPerPixel recur in
// several sections, so a key identifies a value only together with its section; the labels carry a
// wav or bmp prefix to stay distinct without it.
void addSections(std::vector<ReportSection>& sections, const std::u16string& path, const P2vInfo& info) {
  sections.push_back({nullptr,
                      {{"file", "file", text(toUtf8(path))}, {"file length", "fileLength", number(info.fileLength)}}});
  // This test must come before the dereference below; without a header the report ends after the
  // file's name and length.
  if (!info.header) return;
  const P2vHeaderFields& h = *info.header;
  // The magic was read as a number, so it is put back into file order before being shown:
  // 0x44434241 gives the bytes 41 42 43 44, the text "ABCD".
  std::array<std::uint8_t, 4> magic{};
  little_endian::putLe32(magic.data(), h.magic);
  sections.push_back({"header",
                      {
                          {"magic", "magic", text(tagText(magic))},
                          {"version", "version", number(h.version)},
                          {"frame rate", "frameRate", number(h.frameRate)},
                          {"frame count", "frameCount", number(h.frameCount)},
                          {"width", "width", number(h.width)},
                          {"height", "height", number(h.height)},
                          {"bits per pixel", "bitsPerPixel", number(h.bitsPerPixel)},
                          {"audio channels", "audioChannels", number(h.audioChannels)},
                          {"audio sample rate", "audioSampleRate", number(h.audioSampleRate)},
                          {"samples per frame", "samplesPerFrame", number(h.samplesPerFrame)},
                          {"video sectors per frame", "videoSectorsPerFrame", number(h.videoSectorsPerFrame)},
                          {"audio sectors per frame", "audioSectorsPerFrame", number(h.audioSectorsPerFrame)},
                          {"wav header offset", "wavHeaderOffset", number(h.wavHeaderOffset)},
                          {"bmp header offset", "bmpHeaderOffset", number(h.bmpHeaderOffset)},
                          {"title offset", "titleOffset", number(h.titleOffset)},
                          {"description offset", "descriptionOffset", number(h.descriptionOffset)},
                          {"title", "title", text(headerText(h.title))},
                          {"description", "description", text(headerText(h.description))},
                      }});
  // The explicit std::uint32_t picks the unsigned overload; a 16-bit value passed bare would
  // promote to int and be reported as kSigned.
  const WavHeader& w = info.wav;
  sections.push_back({"wavHeaderCopy",
                      {
                          {"wav format tag", "formatTag", number(std::uint32_t{w.audioFormat})},
                          {"wav channels", "channels", number(std::uint32_t{w.channels})},
                          {"wav sample rate", "sampleRate", number(w.sampleRate)},
                          {"wav byte rate", "byteRate", number(w.byteRate)},
                          {"wav block align", "blockAlign", number(std::uint32_t{w.blockAlign})},
                          {"wav bits per sample", "bitsPerSample", number(std::uint32_t{w.bitsPerSample})},
                          {"wav chunk at byte 36", "chunkTag", text(tagText(w.dataTag))},
                          {"wav chunk size", "chunkSize", number(w.dataSize)},
                      }});
  const BmpHeaderCopy& b = info.bmp;
  sections.push_back({"bmpHeaderCopy",
                      {
                          {"bmp file size", "fileSize", number(b.fileSize)},
                          {"bmp width", "width", number(b.width)},
                          {"bmp height", "height", number(b.height)},
                          {"bmp planes", "planes", number(std::uint32_t{b.planes})},
                          {"bmp bits per pixel", "bitsPerPixel", number(std::uint32_t{b.bitsPerPixel})},
                          {"bmp compression", "compression", number(b.compression)},
                      }});
  // Both times use the header's frame rate: the first covers the planned frames, the second only
  // the records present. Either may have no value.
  const std::optional<double> playing = playingSeconds(info.plannedFrames, h.frameRate);
  const std::optional<double> playingPresent = playingSeconds(info.recordsPresent, h.frameRate);
  // A value that could not be derived keeps its entry, with a default ReportValue in its place, so
  // the section has the same keys for every file with a header.
  sections.push_back(
      {"derived",
       {
           {"audio bytes per frame", "audioBytesPerFrame",
            info.audioBytesPerFrame ? number(*info.audioBytesPerFrame) : ReportValue()},
           {"frame record size", "frameRecordSize", info.frameRecordSize ? number(*info.frameRecordSize) : ReportValue()},
           {"expected file length", "expectedFileLength",
            info.expectedFileLength ? number(*info.expectedFileLength) : ReportValue()},
           {"frames present", "framesPresent", number(info.recordsPresent)},
           {"playing time (s)", "playingSeconds", playing ? decimal(*playing) : ReportValue()},
           {"playing time present (s)", "playingSecondsPresent", playingPresent ? decimal(*playingPresent) : ReportValue()},
       }});
}

// The verdict lines: complete or incomplete, then each inconsistency.
std::vector<std::string> verdictsOf(const P2vInfo& info) {
  std::vector<std::string> lines;
  // Returning here leaves this as the only verdict, before anything that depends on header fields.
  if (!info.header) {
    lines.push_back("incomplete: the header holds " + std::to_string(info.fileLength) + " of 512 bytes");
    return lines;
  }
  if (info.complete()) {
    lines.push_back("complete: " + std::to_string(info.recordsPresent) + " of " +
                    std::to_string(info.plannedFrames) + " frame records");
  } else if (!info.frameRecordSize) {
    // Without a record size, counts of whole and partial records would tell the reader nothing, so
    // the line names that cause instead.
    lines.push_back("incomplete: the frame record size is unknown");
  } else {
    // The partial bytes are given even when there are none: 7 of 10 records and no remainder reads
    // "7 of 10 frame records, then 0 bytes of a partial record".
    lines.push_back("incomplete: " + std::to_string(info.recordsPresent) + " of " +
                    std::to_string(info.plannedFrames) + " frame records, then " +
                    std::to_string(info.partialRecordBytes) + " bytes of a partial record");
  }
  // These follow the completeness line, so the first verdict is about completeness and a complete
  // file can still list inconsistencies.
  for (const P2vInconsistency& problem : info.inconsistencies) lines.push_back("inconsistent: " + problem.text);
  return lines;
}

}  // namespace

InspectReport inspectReport(const std::u16string& path, const P2vInfo& info) {
  InspectReport report;
  addSections(report.sections, path, info);
  report.verdicts = verdictsOf(info);
  report.complete = info.complete();
  report.recordsPresent = info.recordsPresent;
  report.partialRecordBytes = info.partialRecordBytes;
  // Stored here without the "inconsistent: " prefix that the verdict lines add.
  for (const P2vInconsistency& problem : info.inconsistencies) report.inconsistencies.push_back(problem.text);
  // Stricter than report.complete: a file with all its records but one inconsistency is complete
  // and yet not ok.
  report.ok = info.complete() && info.consistent();
  return report;
}

}  // namespace kelvaro
