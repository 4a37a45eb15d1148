// The streams a media file's container lists, read from the container's own
// headers (MP4/MOV/3GP boxes, AVI chunks, ASF objects, Matroska/WebM
// elements), with the format of each and what the container states of the
// picture. The Media Foundation import compares them with the streams that
// decode, so that a stream this Windows cannot decode is named with its
// format instead of being left out without a word; and it takes the
// container's rotation, pixel shape and field order where the decoder
// states none. Portable: it reads through File alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/import_plan.h"

namespace kelvaro::import_mf {

enum class StreamKind { kVideo, kSound };

struct ListedStream {
  StreamKind kind = StreamKind::kVideo;
  std::u16string format;  // "H.264", "AAC", ...; the four-character code where the format is not known here
  // What the container states of a picture (nothing: it does not say).
  int quarterTurns = 0;                            // clockwise, from an MP4/MOV track matrix
  bool mirrored = false;                           // the matrix mirrors the picture (before the turns)
  std::optional<import::AspectRatio> pixelAspect;  // MP4/MOV 'pasp', Matroska display size
  std::optional<bool> interlaced;                  // MOV 'fiel', Matroska FlagInterlaced
  std::optional<bool> bottomFieldFirst;            // of an interlaced one: MOV 'fiel', Matroska FieldOrder
  std::optional<std::int64_t> frameNanos;          // each picture's duration: Matroska DefaultDuration
  int channels = 0;                                // sound (AVI, ASF, Matroska): 0 where not stated
  // How long the stream lasts from the file's start (MP4/MOV media header,
  // AVI stream header); nothing where the container does not say.
  std::optional<std::int64_t> endMicros;
};

struct ContainerStreams {
  std::u16string container;  // "MP4", "AVI", "ASF", "Matroska"; empty: not one of these
  std::vector<ListedStream> streams;

  // The first stream of kind; nothing when none is listed.
  const ListedStream* first(StreamKind kind) const;
};

// Reads the container headers of the file at displayPath. A file that is
// none of these containers, or whose headers are damaged, gives what could
// be read (possibly nothing). Throws Failure when the file cannot be opened
// or read.
ContainerStreams listContainerStreams(const std::u16string& displayPath);

// The name of a video format by its four-character code (as a
// BITMAPINFOHEADER's compression or a Media Foundation subtype's first field
// holds it, first character in the low byte), and of a sound format by its
// WAVEFORMATEX tag.
std::u16string videoFormatName(std::uint32_t fourcc);
std::u16string soundFormatName(std::uint16_t waveFormatTag);

// "video" or "sound".
std::u16string kindName(StreamKind kind);

}  // namespace kelvaro::import_mf
