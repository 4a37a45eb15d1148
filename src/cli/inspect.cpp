// kelvaro-cli inspect FILE.p2v [--json]: the header fields, the two header
// copies decoded, the derived figures and the verdicts, as text or as one
// JSON object.
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "cli_host.h"
#include "cli_options.h"
#include "commands.h"
#include "failure.h"
#include "little_endian.h"
#include "p2v_reader.h"
#include "text.h"

namespace kelvaro::cli {

namespace {

// One value of the report: a number, a text, or nothing known.
struct Value {
  enum class Kind { kNumber, kText, kNull, kBool } kind = Kind::kNull;
  std::string text;  // the number's digits, or the text in UTF-8
};

Value number(std::int64_t v) { return {Value::Kind::kNumber, std::to_string(v)}; }
Value number(std::uint64_t v) { return {Value::Kind::kNumber, std::to_string(v)}; }
Value number(std::int32_t v) { return number(std::int64_t{v}); }
Value number(std::uint32_t v) { return number(std::uint64_t{v}); }
Value decimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return {Value::Kind::kNumber, text};
}
Value text(std::string utf8) { return {Value::Kind::kText, std::move(utf8)}; }
Value boolean(bool b) { return {Value::Kind::kBool, b ? "true" : "false"}; }
Value none() { return {}; }

// 8-bit header text shown as Windows-1252.
std::string headerText(const std::string& bytes) { return toUtf8(fromWindows1252(bytes)); }

// Four tag bytes as Windows-1252 text.
std::string tagText(const std::array<std::uint8_t, 4>& tag) {
  return headerText(std::string(tag.begin(), tag.end()));
}

// The control character that starts utf8 at i, or nothing: C0 (below 0x20),
// DEL, and the C1 controls U+0080..U+009F (bytes C2 80 .. C2 9F). A header
// text's bytes 0x80..0x9F are Windows-1252 characters (the euro sign, quotes,
// ...) except the five the code page leaves undefined, which decode to the C1
// control of the same number; a terminal may act on those (U+009B opens a
// control sequence), so they are escaped as well. The test works on whole
// characters: in UTF-8 the bytes 0x80..0x9F are also the continuation bytes
// of printable characters (the euro sign is E2 82 AC). *length is the
// character's length in bytes.
std::optional<unsigned> controlAt(const std::string& utf8, std::size_t i, std::size_t* length) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  *length = 1;
  if (b < 0x20 || b == 0x7F) return b;
  if (b == 0xC2 && i + 1 < utf8.size()) {
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      *length = 2;
      return next;
    }
  }
  return std::nullopt;
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const char c = utf8[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (const std::optional<unsigned> control = controlAt(utf8, i, &length)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", *control);
      out += escaped;
    } else {
      out.push_back(c);
    }
    i += length;
  }
  return out + "\"";
}

// Text for a terminal: control characters as \xNN (a C1 control as the
// header byte it came from).
std::string plainText(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    if (const std::optional<unsigned> control = controlAt(utf8, i, &length)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", *control);
      out += escaped;
    } else {
      out.push_back(utf8[i]);
    }
    i += length;
  }
  return out;
}

struct Field {
  const char* label;  // the text line's name
  const char* key;    // the JSON key
  Value value;
};

struct Section {
  const char* key;  // JSON object key; nullptr for the top level
  std::vector<Field> fields;
};

std::vector<Section> reportOf(const std::u16string& path, const P2vInfo& info) {
  std::vector<Section> sections;
  sections.push_back({nullptr,
                      {{"file", "file", text(toUtf8(path))}, {"file length", "fileLength", number(info.fileLength)}}});
  if (!info.header) return sections;
  const P2vHeaderFields& h = *info.header;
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
  const std::optional<double> playing = playingSeconds(info.plannedFrames, h.frameRate);
  const std::optional<double> playingPresent = playingSeconds(info.recordsPresent, h.frameRate);
  sections.push_back(
      {"derived",
       {
           {"audio bytes per frame", "audioBytesPerFrame",
            info.audioBytesPerFrame ? number(*info.audioBytesPerFrame) : none()},
           {"frame record size", "frameRecordSize", info.frameRecordSize ? number(*info.frameRecordSize) : none()},
           {"expected file length", "expectedFileLength",
            info.expectedFileLength ? number(*info.expectedFileLength) : none()},
           {"frames present", "framesPresent", number(info.recordsPresent)},
           {"playing time (s)", "playingSeconds", playing ? decimal(*playing) : none()},
           {"playing time present (s)", "playingSecondsPresent", playingPresent ? decimal(*playingPresent) : none()},
       }});
  return sections;
}

// The verdict lines: complete or incomplete, then each inconsistency.
std::vector<std::string> verdictsOf(const P2vInfo& info) {
  std::vector<std::string> lines;
  if (!info.header) {
    lines.push_back("incomplete: the header holds " + std::to_string(info.fileLength) + " of 512 bytes");
    return lines;
  }
  if (info.complete()) {
    lines.push_back("complete: " + std::to_string(info.recordsPresent) + " of " +
                    std::to_string(info.plannedFrames) + " frame records");
  } else if (!info.frameRecordSize) {
    lines.push_back("incomplete: the frame record size is unknown");
  } else {
    lines.push_back("incomplete: " + std::to_string(info.recordsPresent) + " of " +
                    std::to_string(info.plannedFrames) + " frame records, then " +
                    std::to_string(info.partialRecordBytes) + " bytes of a partial record");
  }
  for (const P2vInconsistency& problem : info.inconsistencies) lines.push_back("inconsistent: " + problem.text);
  return lines;
}

void printText(const std::vector<Section>& sections, const std::vector<std::string>& verdicts) {
  for (const Section& section : sections) {
    for (const Field& f : section.fields) {
      const std::string shown = f.value.kind == Value::Kind::kNull   ? std::string("unknown")
                                : f.value.kind == Value::Kind::kText ? plainText(f.value.text)
                                                                     : f.value.text;
      std::printf("%s: %s\n", f.label, shown.c_str());
    }
  }
  for (const std::string& v : verdicts) std::printf("%s\n", v.c_str());
}

std::string jsonValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNumber:
    case Value::Kind::kBool: return v.text;
    case Value::Kind::kText: return jsonString(v.text);
    case Value::Kind::kNull: break;
  }
  return "null";
}

void printJson(const std::vector<Section>& sections, const P2vInfo& info, const std::vector<std::string>& verdicts) {
  std::string out = "{";
  bool firstKey = true;
  auto key = [&](const char* name) {
    if (!firstKey) out += ",";
    firstKey = false;
    out += jsonString(name) + ":";
  };
  for (const Section& section : sections) {
    if (section.key) {
      key(section.key);
      out += "{";
      for (std::size_t i = 0; i < section.fields.size(); ++i) {
        if (i > 0) out += ",";
        out += jsonString(section.fields[i].key) + ":" + jsonValue(section.fields[i].value);
      }
      out += "}";
    } else {
      for (const Field& f : section.fields) {
        key(f.key);
        out += jsonValue(f.value);
      }
    }
  }
  key("complete");
  out += jsonValue(boolean(info.complete()));
  key("recordsPresent");
  out += std::to_string(info.recordsPresent);
  key("partialRecordBytes");
  out += std::to_string(info.partialRecordBytes);
  key("inconsistencies");
  out += "[";
  for (std::size_t i = 0; i < info.inconsistencies.size(); ++i) {
    if (i > 0) out += ",";
    out += jsonString(info.inconsistencies[i].text);
  }
  out += "]";
  key("verdicts");
  out += "[";
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    if (i > 0) out += ",";
    out += jsonString(verdicts[i]);
  }
  out += "]";
  key("ok");
  out += jsonValue(boolean(info.complete() && info.consistent()));
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int runInspect(const Args& args) {
  std::optional<std::u16string> path;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError{"unknown option '" + arg + "'"};
    } else if (path) {
      throw UsageError{"inspect takes one file, not also '" + arg + "'"};
    } else {
      path = pathArgument(arg);
    }
  }
  if (!path) throw UsageError{"missing FILE.p2v"};

  try {
    const P2vReader reader(*path);
    const P2vInfo& info = reader.info();
    const std::vector<Section> sections = reportOf(*path, info);
    if (json) {
      printJson(sections, info, verdictsOf(info));
    } else {
      printText(sections, verdictsOf(info));
    }
    std::fflush(stdout);
    return info.complete() && info.consistent() ? 0 : 1;
  } catch (const Failure& failure) {
    std::fputs("kelvaro-cli: error: ", stderr);
    writeText(stderr, failure.text().empty() ? std::u16string_view(kInternalErrorText) : failure.text());
    std::fputc('\n', stderr);
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("kelvaro-cli: error: Out of memory.\n", stderr);
    return 1;
  }
}

}  // namespace kelvaro::cli
