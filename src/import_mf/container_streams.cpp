// listContainerStreams: a small walk over each container's headers. Every
// size is checked against the bytes that are there before it is used; a
// damaged header ends the walk with what was found so far.
#include "import_mf/container_streams.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/file.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace kelvaro::import_mf {

namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// The most of a header this reads into memory: an MP4's 'moov' box of a
// long video is a few MB.
constexpr std::uint64_t kMaxHeaderBytes = 64u << 20;

std::uint32_t loadBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint64_t loadBe64(const std::uint8_t* p) { return std::uint64_t{loadBe32(p)} << 32 | loadBe32(p + 4); }

// The field order of MOV's 'fiel' (its second byte) and of Matroska's
// FieldOrder, which share their numbers: 1 and 14 the top field shown
// first, 6 and 9 the bottom one (14 and 9 stored the other way round);
// nothing for 0 (not said) and any other.
std::optional<bool> bottomFieldFirstOf(std::uint8_t order) {
  if (order == 1 || order == 14) return false;
  if (order == 6 || order == 9) return true;
  return std::nullopt;
}

bool tagIs(View v, std::size_t at, const char (&tag)[5]) {
  return v.size() >= at + 4 && std::equal(tag, tag + 4, v.begin() + static_cast<std::ptrdiff_t>(at));
}

std::u16string fourccText(const std::uint8_t* p) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) text.push_back(p[i] >= 0x20 && p[i] < 0x7F ? char16_t{p[i]} : u'?');
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

Bytes readRange(File& file, std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t length = file.length();
  if (offset >= length) return {};
  Bytes bytes(static_cast<std::size_t>(std::min({size, length - offset, kMaxHeaderBytes})));
  bytes.resize(file.readAt(offset, bytes.data(), bytes.size()));
  return bytes;
}

// ---------------------------------------------------------------------------
// Names of formats by their codes

struct Named {
  const char* code;
  const char16_t* name;
};

const char16_t* lookup(std::span<const Named> table, const std::u16string& code) {
  for (const Named& n : table) {
    if (asciiToUtf16(n.code) == code) return n.name;
  }
  return nullptr;
}

// Four-character codes: MP4 sample entries and AVI/ASF compression codes.
constexpr Named kFourccNames[] = {
    {"avc1", u"H.264"}, {"avc3", u"H.264"}, {"H264", u"H.264"}, {"h264", u"H.264"}, {"X264", u"H.264"},
    {"x264", u"H.264"}, {"hvc1", u"HEVC"}, {"hev1", u"HEVC"}, {"HEVC", u"HEVC"}, {"H265", u"HEVC"},
    {"mp4v", u"MPEG-4 Part 2"}, {"MP4V", u"MPEG-4 Part 2"}, {"XVID", u"MPEG-4 Part 2"},
    {"xvid", u"MPEG-4 Part 2"}, {"DIVX", u"MPEG-4 Part 2"}, {"DX50", u"MPEG-4 Part 2"},
    {"FMP4", u"MPEG-4 Part 2"}, {"MP42", u"MPEG-4 Part 2 (Microsoft)"}, {"MP43", u"MPEG-4 Part 2 (Microsoft)"},
    {"MJPG", u"MJPEG"}, {"mjpg", u"MJPEG"}, {"jpeg", u"MJPEG"}, {"mjpa", u"MJPEG"}, {"mjpb", u"MJPEG"},
    {"WMV1", u"WMV"}, {"WMV2", u"WMV"}, {"WMV3", u"WMV"}, {"WVC1", u"VC-1"}, {"MPG2", u"MPEG-2"},
    {"mp2v", u"MPEG-2"}, {"VP80", u"VP8"}, {"vp08", u"VP8"}, {"VP90", u"VP9"}, {"vp09", u"VP9"},
    {"av01", u"AV1"}, {"AV01", u"AV1"}, {"s263", u"H.263"}, {"H263", u"H.263"}, {"apcn", u"ProRes"},
    {"apch", u"ProRes"}, {"apcs", u"ProRes"}, {"apco", u"ProRes"}, {"ap4h", u"ProRes"}, {"raw", u"uncompressed"},
    {".mp3", u"MP3"}, {"Opus", u"Opus"}, {"fLaC", u"FLAC"}, {"ac-3", u"AC-3"}, {"ec-3", u"E-AC-3"},
    {"alac", u"ALAC"}, {"samr", u"AMR"}, {"sowt", u"PCM"}, {"twos", u"PCM"}, {"lpcm", u"PCM"}, {"in24", u"PCM"},
    {"in32", u"PCM"}, {"fl32", u"PCM"}, {"fl64", u"PCM"}, {"ulaw", u"PCM"}, {"alaw", u"PCM"}, {"ima4", u"ADPCM"},
};

// WAVEFORMATEX format tags.
std::u16string waveFormatName(std::uint16_t tag) {
  switch (tag) {
    case 0x0001: case 0x0003: case 0x0006: case 0x0007: case 0xFFFE: return u"PCM";
    case 0x0002: case 0x0011: return u"ADPCM";
    case 0x0050: return u"MPEG audio";
    case 0x0055: return u"MP3";
    case 0x00FF: case 0x1610: case 0x4143: case 0xA106: return u"AAC";
    case 0x0160: case 0x0161: return u"WMA";
    case 0x0162: return u"WMA Pro";
    case 0x0163: return u"WMA Lossless";
    case 0x000A: return u"WMA Voice";
    case 0x2000: return u"AC-3";
    case 0x2001: return u"DTS";
    case 0x674F: case 0x6750: case 0x6751: return u"Vorbis";
    case 0xF1AC: return u"FLAC";
    default: {
      static const char digits[] = "0123456789ABCDEF";
      std::u16string text = u"audio format 0x";
      for (int shift = 12; shift >= 0; shift -= 4) text.push_back(char16_t(digits[(tag >> shift) & 15]));
      return text;
    }
  }
}

std::u16string fourccName(const std::uint8_t* p, StreamKind kind) {
  const std::u16string code = fourccText(p);
  if (code.empty() && kind == StreamKind::kVideo) return u"uncompressed";
  if (const char16_t* name = lookup(kFourccNames, code)) return name;
  return code;
}

// A BITMAPINFOHEADER's compression: 0 (BI_RGB) and 3 (BI_BITFIELDS) are
// uncompressed, the rest a four-character code.
std::u16string bitmapCompressionName(View header) {
  if (header.size() < 20) return u"?";
  const std::uint32_t compression = little_endian::loadLe32(header.data() + 16);
  if (compression == 0 || compression == 3) return u"uncompressed";
  return fourccName(header.data() + 16, StreamKind::kVideo);
}

// ---------------------------------------------------------------------------
// MP4, MOV, 3GP: boxes of a 32-bit big-endian size (1: a 64-bit size
// follows the type; 0: to the end) and a four-character type.

struct Box {
  std::uint32_t type = 0;
  View body;
  const std::uint8_t* typeBytes = nullptr;
};

// The boxes in v, in order; a box that claims more than v holds ends the list.
std::vector<Box> boxesIn(View v) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (v.size() - at >= 8) {
    std::uint64_t size = loadBe32(v.data() + at);
    std::size_t header = 8;
    if (size == 1) {
      if (v.size() - at < 16) break;
      size = loadBe64(v.data() + at + 8);
      header = 16;
    } else if (size == 0) {
      size = v.size() - at;
    }
    if (size < header || size > v.size() - at) break;
    boxes.push_back(Box{loadBe32(v.data() + at + 4), v.subspan(at + header, static_cast<std::size_t>(size) - header),
                        v.data() + at + 4});
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

constexpr std::uint32_t type(const char (&t)[5]) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

const Box* child(const std::vector<Box>& boxes, std::uint32_t t) {
  for (const Box& b : boxes) {
    if (b.type == t) return &b;
  }
  return nullptr;
}

// The object type of an 'esds' box's decoder configuration: 0x40 AAC,
// 0x6B MP3, 0x20 MPEG-4 Part 2 ...; 0 when not found.
std::uint8_t esdsObjectType(View esds) {
  // version and flags, then descriptors: tag, a size of 1 to 4 bytes of 7 bits
  std::size_t at = 4;
  const auto descriptor = [&](std::uint8_t wanted) -> bool {
    if (at >= esds.size() || esds[at] != wanted) return false;
    ++at;
    for (int i = 0; i < 4 && at < esds.size(); ++i) {
      if ((esds[at++] & 0x80) == 0) break;
    }
    return at <= esds.size();
  };
  if (!descriptor(0x03)) return 0;
  if (esds.size() < at + 3) return 0;
  const std::uint8_t flags = esds[at + 2];
  at += 3;
  if (flags & 0x80) at += 2;                                   // depends on ES_ID
  if (flags & 0x40 && at < esds.size()) at += 1u + esds[at];   // URL
  if (flags & 0x20) at += 2;                                   // OCR ES_ID
  if (!descriptor(0x04) || at >= esds.size()) return 0;
  return esds[at];
}

std::u16string objectTypeName(std::uint8_t objectType, const std::u16string& fallback) {
  switch (objectType) {
    case 0x20: return u"MPEG-4 Part 2";
    case 0x21: return u"H.264";
    case 0x40: case 0x66: case 0x67: case 0x68: return u"AAC";
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: return u"MPEG-2";
    case 0x69: case 0x6B: return u"MP3";
    case 0x6A: return u"MPEG-1";
    case 0x6C: return u"MJPEG";
    case 0xA5: return u"AC-3";
    case 0xDD: return u"Vorbis";
    default: return fallback;
  }
}

void readTrack(View trak, ContainerStreams& out) {
  const std::vector<Box> boxes = boxesIn(trak);
  const Box* mdia = child(boxes, type("mdia"));
  if (!mdia) return;
  const std::vector<Box> media = boxesIn(mdia->body);
  const Box* hdlr = child(media, type("hdlr"));
  if (!hdlr || hdlr->body.size() < 12) return;
  const std::uint32_t handler = loadBe32(hdlr->body.data() + 8);
  if (handler != type("vide") && handler != type("soun")) return;
  ListedStream s;
  s.kind = handler == type("vide") ? StreamKind::kVideo : StreamKind::kSound;
  s.format = u"?";
  // the media header: version, flags, then the times (32 or 64 bits), the time scale and the duration
  if (const Box* mdhd = child(media, type("mdhd")); mdhd && !mdhd->body.empty()) {
    const bool wide = mdhd->body[0] == 1;
    const std::size_t scaleAt = wide ? 20 : 12;
    if (mdhd->body.size() >= scaleAt + (wide ? 12 : 8)) {
      const std::uint32_t scale = loadBe32(mdhd->body.data() + scaleAt);
      const std::uint64_t duration =
          wide ? loadBe64(mdhd->body.data() + scaleAt + 4) : loadBe32(mdhd->body.data() + scaleAt + 4);
      if (scale > 0 && duration > 0 && duration < (std::uint64_t{1} << 62) / 1000000) {
        s.endMicros = static_cast<std::int64_t>(duration * 1000000 / scale);
      }
    }
  }
  if (const Box* tkhd = child(boxes, type("tkhd")); tkhd && !tkhd->body.empty()) {
    const std::size_t matrixAt = tkhd->body[0] == 1 ? 52 : 40;
    if (tkhd->body.size() >= matrixAt + 36) {
      // a b u / c d v / x y w, 16.16 fixed point
      const auto a = static_cast<std::int32_t>(loadBe32(tkhd->body.data() + matrixAt));
      const auto b = static_cast<std::int32_t>(loadBe32(tkhd->body.data() + matrixAt + 4));
      const auto c = static_cast<std::int32_t>(loadBe32(tkhd->body.data() + matrixAt + 12));
      const auto d = static_cast<std::int32_t>(loadBe32(tkhd->body.data() + matrixAt + 16));
      // A matrix that mirrors has a negative determinant: a mirror of the
      // picture's columns, then the turn of the matrix with its first row
      // negated.
      s.mirrored = static_cast<double>(a) * d - static_cast<double>(b) * c < 0;
      const double turnA = s.mirrored ? -static_cast<double>(a) : a;
      const double turnB = s.mirrored ? -static_cast<double>(b) : b;
      if (a != 0 || b != 0) {
        // the picture turns clockwise by atan2(b, a)
        const double radians = std::atan2(turnB, turnA);
        const long turns = std::lround(radians * 2 / 3.14159265358979);
        s.quarterTurns = static_cast<int>(((turns % 4) + 4) % 4);
      }
    }
  }
  const Box* minf = child(media, type("minf"));
  const std::vector<Box> info = minf ? boxesIn(minf->body) : std::vector<Box>{};
  const Box* stbl = child(info, type("stbl"));
  const std::vector<Box> table = stbl ? boxesIn(stbl->body) : std::vector<Box>{};
  const Box* stsd = child(table, type("stsd"));
  if (stsd && stsd->body.size() > 8) {
    const std::vector<Box> entries = boxesIn(stsd->body.subspan(8));
    if (!entries.empty()) {
      const Box& entry = entries.front();
      s.format = fourccName(entry.typeBytes, s.kind);
      // the sample entry's fixed fields, then boxes of its own
      const std::size_t fixed = s.kind == StreamKind::kVideo ? 78 : 28;
      if (entry.body.size() > fixed) {
        const std::vector<Box> extra = boxesIn(entry.body.subspan(fixed));
        if (const Box* esds = child(extra, type("esds"))) {
          s.format = objectTypeName(esdsObjectType(esds->body), s.format);
        }
        if (const Box* pasp = child(extra, type("pasp")); pasp && pasp->body.size() >= 8) {
          const std::uint32_t h = loadBe32(pasp->body.data());
          const std::uint32_t v = loadBe32(pasp->body.data() + 4);
          if (h > 0 && v > 0 && h <= 0x7FFFFFFF && v <= 0x7FFFFFFF) {
            s.pixelAspect = import::AspectRatio{static_cast<int>(h), static_cast<int>(v)};
          }
        }
        if (const Box* fiel = child(extra, type("fiel")); fiel && !fiel->body.empty()) {
          s.interlaced = fiel->body[0] == 2;  // 1 progressive, 2 two fields
          if (s.interlaced && fiel->body.size() >= 2) s.bottomFieldFirst = bottomFieldFirstOf(fiel->body[1]);
        }
      }
    }
  }
  out.streams.push_back(s);
}

void readMp4(File& file, ContainerStreams& out) {
  // the top-level boxes, read by their headers alone, to the 'moov' box
  std::uint64_t at = 0;
  const std::uint64_t length = file.length();
  while (length - at >= 8) {
    std::uint8_t header[16];
    if (file.readAt(at, header, 16) < 8) return;
    std::uint64_t size = loadBe32(header);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      size = loadBe64(header + 8);
      headerSize = 16;
    } else if (size == 0) {
      size = length - at;
    }
    if (size < headerSize || size > length - at) return;
    if (loadBe32(header + 4) == type("moov")) {
      const Bytes moov = readRange(file, at + headerSize, size - headerSize);
      for (const Box& b : boxesIn(moov)) {
        if (b.type == type("trak")) readTrack(b.body, out);
      }
      return;
    }
    at += size;
  }
}

// ---------------------------------------------------------------------------
// AVI: RIFF chunks, a little-endian size and a four-character id; 'LIST'
// chunks hold a list type and chunks of their own. Odd sizes are padded.

struct Chunk {
  View id;
  View body;
};

std::vector<Chunk> chunksIn(View v) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  while (v.size() - at >= 8) {
    const std::uint32_t size = little_endian::loadLe32(v.data() + at + 4);
    if (size > v.size() - at - 8) break;
    chunks.push_back(Chunk{v.subspan(at, 4), v.subspan(at + 8, size)});
    at += 8 + std::size_t{size} + (size & 1u);  // the pad byte of an odd size
    if (at > v.size()) break;
  }
  return chunks;
}

bool idIs(View id, const char (&tag)[5]) { return tagIs(id, 0, tag); }

void readAvi(File& file, ContainerStreams& out) {
  // 'RIFF' size 'AVI ', then LIST 'hdrl' first
  std::uint8_t header[12];
  if (file.readAt(12, header, 12) < 12 || !tagIs(View(header, 12), 0, "LIST")) return;
  const std::uint32_t size = little_endian::loadLe32(header + 4);
  const Bytes hdrl = readRange(file, 20, size);
  if (hdrl.size() < 4 || !tagIs(hdrl, 0, "hdrl")) return;
  for (const Chunk& c : chunksIn(View(hdrl).subspan(4))) {
    if (!idIs(c.id, "LIST") || !tagIs(c.body, 0, "strl")) continue;
    const std::vector<Chunk> parts = chunksIn(c.body.subspan(4));
    const auto strh = std::find_if(parts.begin(), parts.end(), [](const Chunk& p) { return idIs(p.id, "strh"); });
    const auto strf = std::find_if(parts.begin(), parts.end(), [](const Chunk& p) { return idIs(p.id, "strf"); });
    if (strh == parts.end() || strh->body.size() < 8) continue;
    ListedStream s;
    // scale, rate, start and length of the stream header: (start + length) x scale / rate seconds
    if (strh->body.size() >= 36) {
      const std::uint64_t scale = little_endian::loadLe32(strh->body.data() + 20);
      const std::uint64_t rate = little_endian::loadLe32(strh->body.data() + 24);
      const std::uint64_t start = little_endian::loadLe32(strh->body.data() + 28);
      const std::uint64_t units = start + little_endian::loadLe32(strh->body.data() + 32);
      if (scale > 0 && rate > 0 && units > 0) {
        s.endMicros = static_cast<std::int64_t>(units * scale * 1000000 / rate);
      }
    }
    if (tagIs(strh->body, 0, "vids")) {
      s.kind = StreamKind::kVideo;
      s.format = strf != parts.end() ? bitmapCompressionName(strf->body) : fourccName(strh->body.data() + 4, s.kind);
    } else if (tagIs(strh->body, 0, "auds")) {
      s.kind = StreamKind::kSound;
      s.format = u"?";
      if (strf != parts.end() && strf->body.size() >= 4) {
        s.format = waveFormatName(little_endian::loadLe16(strf->body.data()));
        s.channels = little_endian::loadLe16(strf->body.data() + 2);
      }
    } else {
      continue;
    }
    out.streams.push_back(s);
  }
}

// ---------------------------------------------------------------------------
// ASF: objects of a 16-byte GUID and a 64-bit little-endian size; the header
// object holds a stream properties object for each stream.

constexpr std::uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kAsfStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kAsfAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr std::uint8_t kAsfVideoMedia[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

bool guidIs(View v, std::size_t at, const std::uint8_t (&guid)[16]) {
  return v.size() >= at + 16 && std::equal(guid, guid + 16, v.begin() + static_cast<std::ptrdiff_t>(at));
}

void readAsf(File& file, const Bytes& start, ContainerStreams& out) {
  const std::uint64_t size = little_endian::loadLe64(start.data() + 16);
  if (size < 30) return;
  const Bytes header = readRange(file, 30, size - 30);
  std::size_t at = 0;
  while (header.size() - at >= 24) {
    const std::uint64_t objectSize = little_endian::loadLe64(header.data() + at + 16);
    if (objectSize < 24 || objectSize > header.size() - at) break;
    const View body = View(header).subspan(at + 24, static_cast<std::size_t>(objectSize) - 24);
    // stream type 16, error correction type 16, time offset 8, type-specific
    // length 4, error correction length 4, flags 2, reserved 4: 54 bytes
    if (guidIs(header, at, kAsfStreamProperties) && body.size() >= 54) {
      const std::uint32_t specific = little_endian::loadLe32(body.data() + 40);
      const View data = body.subspan(54, std::min<std::size_t>(specific, body.size() - 54));
      ListedStream s;
      if (guidIs(body, 0, kAsfAudioMedia)) {
        s.kind = StreamKind::kSound;
        s.format = data.size() >= 4 ? waveFormatName(little_endian::loadLe16(data.data())) : u"?";
        if (data.size() >= 4) s.channels = little_endian::loadLe16(data.data() + 2);
        out.streams.push_back(s);
      } else if (guidIs(body, 0, kAsfVideoMedia)) {
        // width 4, height 4, flags 1, format data size 2, then a BITMAPINFOHEADER
        s.kind = StreamKind::kVideo;
        s.format = data.size() >= 11 ? bitmapCompressionName(data.subspan(11)) : u"?";
        out.streams.push_back(s);
      }
    }
    at += static_cast<std::size_t>(objectSize);
  }
}

// ---------------------------------------------------------------------------
// Matroska and WebM: EBML elements, an id and a size in variable-length
// big-endian form (the leading zero bits give the length); a size of all
// ones is unknown (to the end of the parent).

struct Element {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;  // of the body
  std::uint64_t size = 0;
  bool unknownSize = false;
};

// An element header at v[at]; nothing when it is damaged.
std::optional<Element> elementAt(View v, std::size_t at) {
  if (at >= v.size()) return std::nullopt;
  const auto lengthOf = [](std::uint8_t first) {
    int n = 1;
    for (std::uint8_t mask = 0x80; n <= 8 && (first & mask) == 0; mask = static_cast<std::uint8_t>(mask >> 1)) ++n;
    return n;
  };
  const int idLength = lengthOf(v[at]);
  if (idLength > 4 || v.size() - at < static_cast<std::size_t>(idLength) + 1) return std::nullopt;
  Element e;
  for (int i = 0; i < idLength; ++i) e.id = e.id << 8 | v[at + static_cast<std::size_t>(i)];
  const std::size_t sizeAt = at + static_cast<std::size_t>(idLength);
  const int sizeLength = lengthOf(v[sizeAt]);
  if (sizeLength > 8 || v.size() - sizeAt < static_cast<std::size_t>(sizeLength)) return std::nullopt;
  std::uint64_t size = v[sizeAt] & (0xFFu >> sizeLength);
  bool allOnes = size == (0xFFu >> sizeLength);
  for (int i = 1; i < sizeLength; ++i) {
    const std::uint8_t b = v[sizeAt + static_cast<std::size_t>(i)];
    size = size << 8 | b;
    allOnes = allOnes && b == 0xFF;
  }
  e.offset = sizeAt + static_cast<std::size_t>(sizeLength);
  e.size = size;
  e.unknownSize = allOnes;
  return e;
}

std::uint64_t unsignedOf(View v) {
  std::uint64_t value = 0;
  for (std::uint8_t b : v.first(std::min<std::size_t>(v.size(), 8))) value = value << 8 | b;
  return value;
}

// The children of an element's body, each with its body.
std::vector<std::pair<std::uint32_t, View>> elementsIn(View v) {
  std::vector<std::pair<std::uint32_t, View>> out;
  std::size_t at = 0;
  while (const std::optional<Element> e = elementAt(v, at)) {
    if (e->unknownSize || e->size > v.size() - e->offset) break;
    out.emplace_back(e->id, v.subspan(static_cast<std::size_t>(e->offset), static_cast<std::size_t>(e->size)));
    at = static_cast<std::size_t>(e->offset + e->size);
  }
  return out;
}

constexpr Named kMatroskaCodecs[] = {
    {"V_MPEG4/ISO/AVC", u"H.264"}, {"V_MPEGH/ISO/HEVC", u"HEVC"}, {"V_VP8", u"VP8"}, {"V_VP9", u"VP9"},
    {"V_AV1", u"AV1"}, {"V_MPEG4/ISO/ASP", u"MPEG-4 Part 2"}, {"V_MPEG4/ISO/SP", u"MPEG-4 Part 2"},
    {"V_MPEG4/ISO/AP", u"MPEG-4 Part 2"}, {"V_MJPEG", u"MJPEG"}, {"V_MPEG2", u"MPEG-2"}, {"V_MPEG1", u"MPEG-1"},
    {"V_THEORA", u"Theora"}, {"V_PRORES", u"ProRes"}, {"V_UNCOMPRESSED", u"uncompressed"},
    {"A_OPUS", u"Opus"}, {"A_VORBIS", u"Vorbis"}, {"A_MPEG/L3", u"MP3"}, {"A_MPEG/L2", u"MPEG audio"},
    {"A_AC3", u"AC-3"}, {"A_EAC3", u"E-AC-3"}, {"A_FLAC", u"FLAC"}, {"A_DTS", u"DTS"}, {"A_ALAC", u"ALAC"},
    {"A_PCM/INT/LIT", u"PCM"}, {"A_PCM/INT/BIG", u"PCM"}, {"A_PCM/FLOAT/IEEE", u"PCM"},
};

void readTrackEntry(View entry, ContainerStreams& out) {
  std::uint64_t trackType = 0;
  std::uint64_t defaultDuration = 0;  // nanoseconds
  std::u16string codec;
  View codecPrivate;
  View video;
  View audio;
  for (const auto& [id, body] : elementsIn(entry)) {
    if (id == 0x83) trackType = unsignedOf(body);
    if (id == 0x86) codec = asciiToUtf16(std::string(body.begin(), body.end()));
    if (id == 0x63A2) codecPrivate = body;
    if (id == 0x23E383) defaultDuration = unsignedOf(body);
    if (id == 0xE0) video = body;
    if (id == 0xE1) audio = body;
  }
  if (trackType != 1 && trackType != 2) return;
  ListedStream s;
  s.kind = trackType == 1 ? StreamKind::kVideo : StreamKind::kSound;
  // up to an hour a picture: a length in range, not a stray number
  if (s.kind == StreamKind::kVideo && defaultDuration > 0 && defaultDuration <= 3600'000'000'000u) {
    s.frameNanos = static_cast<std::int64_t>(defaultDuration);
  }
  while (!codec.empty() && codec.back() == 0) codec.pop_back();
  if (const char16_t* name = lookup(kMatroskaCodecs, codec)) {
    s.format = name;
  } else if (codec.rfind(u"A_AAC", 0) == 0) {
    s.format = u"AAC";
  } else if (codec == u"V_MS/VFW/FOURCC") {
    s.format = bitmapCompressionName(codecPrivate);
  } else if (codec == u"A_MS/ACM" && codecPrivate.size() >= 2) {
    s.format = waveFormatName(little_endian::loadLe16(codecPrivate.data()));
  } else {
    s.format = codec.empty() ? u"?" : codec;
  }
  std::uint64_t width = 0, height = 0, displayWidth = 0, displayHeight = 0, displayUnit = 0, fieldOrder = 0;
  for (const auto& [id, body] : elementsIn(video)) {
    if (id == 0xB0) width = unsignedOf(body);
    if (id == 0xBA) height = unsignedOf(body);
    if (id == 0x54B0) displayWidth = unsignedOf(body);
    if (id == 0x54BA) displayHeight = unsignedOf(body);
    if (id == 0x54B2) displayUnit = unsignedOf(body);
    if (id == 0x9A) {
      const std::uint64_t flag = unsignedOf(body);  // 1 interlaced, 2 progressive, 0 not said
      if (flag == 1 || flag == 2) s.interlaced = flag == 1;
    }
    if (id == 0x9D) fieldOrder = unsignedOf(body);
  }
  if (s.interlaced.value_or(false) && fieldOrder <= 0xFF) {
    s.bottomFieldFirst = bottomFieldFirstOf(static_cast<std::uint8_t>(fieldOrder));
  }
  // the display size in pixels gives the pixels' shape
  if (displayUnit == 0 && width > 0 && height > 0 && displayWidth > 0 && displayHeight > 0 &&
      width < (1u << 16) && height < (1u << 16) && displayWidth < (1u << 16) && displayHeight < (1u << 16)) {
    const std::uint64_t num = displayWidth * height;
    const std::uint64_t den = displayHeight * width;
    if (num != den) s.pixelAspect = import::AspectRatio{static_cast<int>(num), static_cast<int>(den)};
  }
  for (const auto& [id, body] : elementsIn(audio)) {
    if (id == 0x9F) s.channels = static_cast<int>(std::min<std::uint64_t>(unsignedOf(body), 64));
  }
  out.streams.push_back(s);
}

void readMatroska(File& file, ContainerStreams& out) {
  Bytes head = readRange(file, 0, 64);
  const std::optional<Element> ebml = elementAt(head, 0);
  if (!ebml || ebml->unknownSize) return;
  std::uint64_t at = ebml->offset + ebml->size;
  const std::uint64_t length = file.length();
  // the Segment, then its children up to the Tracks (a Cluster first means none)
  head = readRange(file, at, 16);
  const std::optional<Element> segment = elementAt(head, 0);
  if (!segment || segment->id != 0x18538067) return;
  at += segment->offset;
  const std::uint64_t end = segment->unknownSize ? length : std::min(length, at + segment->size);
  while (at < end) {
    head = readRange(file, at, 16);
    const std::optional<Element> e = elementAt(head, 0);
    if (!e || e->unknownSize || e->id == 0x1F43B675) return;
    if (e->id == 0x1654AE6B) {
      const Bytes tracks = readRange(file, at + e->offset, e->size);
      for (const auto& [id, body] : elementsIn(tracks)) {
        if (id == 0xAE) readTrackEntry(body, out);
      }
      return;
    }
    at += e->offset + e->size;
  }
}

}  // namespace

const ListedStream* ContainerStreams::first(StreamKind kind) const {
  for (const ListedStream& s : streams) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

std::u16string videoFormatName(std::uint32_t fourcc) {
  std::uint8_t code[4];
  little_endian::putLe32(code, fourcc);
  return fourccName(code, StreamKind::kVideo);
}

std::u16string soundFormatName(std::uint16_t waveFormatTag) { return waveFormatName(waveFormatTag); }

std::u16string kindName(StreamKind kind) { return kind == StreamKind::kVideo ? u"video" : u"sound"; }

ContainerStreams listContainerStreams(const std::u16string& displayPath) {
  File file = File::openRead(displayPath, Sharing::kShared);
  ContainerStreams out;
  const Bytes start = readRange(file, 0, 32);
  const View v(start);
  if (tagIs(v, 0, "RIFF") && tagIs(v, 8, "AVI ")) {
    out.container = u"AVI";
    readAvi(file, out);
  } else if (guidIs(v, 0, kAsfHeader) && v.size() >= 30) {
    out.container = u"ASF";
    readAsf(file, start, out);
  } else if (v.size() >= 4 && loadBe32(v.data()) == 0x1A45DFA3) {
    out.container = u"Matroska";
    readMatroska(file, out);
  } else if (tagIs(v, 4, "ftyp") || tagIs(v, 4, "moov") || tagIs(v, 4, "mdat") || tagIs(v, 4, "wide") ||
             tagIs(v, 4, "free")) {
    out.container = u"MP4";
    readMp4(file, out);
  }
  return out;
}

}  // namespace kelvaro::import_mf
