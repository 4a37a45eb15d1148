// The FFmpeg stages of a video import (media_streams.h). The API is used the
// way FFmpeg's own examples use it: demuxing_decoding.c for the send/receive
// loop and the drain at the end, filtering_video.c for the filter graph,
// resampling_audio.c for the resampler.
#include "import/media_streams.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "import/import_settings.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import {

FramePtr newFrame() {
  FramePtr f(av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}

PacketPtr newPacket() {
  PacketPtr p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

std::u16string u16(const std::string& utf8) { return fromUtf8(utf8).value_or(asciiToUtf16("?")); }

// Throws std::bad_alloc for FFmpeg's out-of-memory code, ImportError with
// what for any other failure.
void check(int code, const std::u16string& what) {
  if (code >= 0) return;
  if (code == AVERROR(ENOMEM)) throw std::bad_alloc();
  throw ImportError(what + u" (" + u16(errorText(code)) + u")");
}

}  // namespace

// ---------------------------------------------------------------------------
// MediaInput

// The one open of the video; each demuxer over it reads at its own position.
struct MediaInput::OpenFile {
  File file;
};

int MediaInput::interrupted(void* flag) {
  return flag != nullptr && static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

int MediaInput::readInput(void* opaque, std::uint8_t* buffer, int size) {
  MediaInput& input = *static_cast<MediaInput*>(opaque);
  try {
    const std::size_t got = input.m_file->file.readAt(input.m_position, buffer, static_cast<std::size_t>(std::max(size, 0)));
    input.m_position += got;
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
  } catch (const Failure&) {
    return AVERROR(EIO);
  }
}

std::int64_t MediaInput::seekInput(void* opaque, std::int64_t offset, int whence) {
  MediaInput& input = *static_cast<MediaInput*>(opaque);
  std::int64_t length = 0;
  try {
    length = static_cast<std::int64_t>(input.m_file->file.length());
  } catch (const Failure&) {
    return AVERROR(EIO);
  }
  if (whence == AVSEEK_SIZE) return length;
  std::int64_t from = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: from = static_cast<std::int64_t>(input.m_position); break;
    case SEEK_END: from = length; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < -from || offset > std::numeric_limits<std::int64_t>::max() - from) return AVERROR(EINVAL);
  const std::int64_t to = from + offset;
  input.m_position = static_cast<std::uint64_t>(to);
  return to;
}

namespace {

// FFmpeg reads the file through File, opened for shared reading as frames
// are (a reader's lock beside it is no obstacle), so the in-memory file
// system of tests and fuzzing takes the same path. A missing file, a folder
// or a bad path fails in the platform's words.
File openShared(const std::u16string& displayPath) {
  try {
    return File::openRead(displayPath, Sharing::kShared);
  } catch (const Failure& failure) {
    throw ImportError(failure.text());
  }
}

}  // namespace

MediaInput::MediaInput(const std::u16string& displayPath, const std::atomic<bool>* cancel)
    : MediaInput(std::make_shared<OpenFile>(OpenFile{openShared(displayPath)}), displayPath, cancel) {}

// What FFmpeg opens but is no video: text, which its text renderers draw as
// pictures of characters (a .txt, .nfo or .ans file), and a file whose
// bytes match no format, taken for one by its name's extension alone (a
// .png of other bytes).
void MediaInput::refuseWhatIsNoVideo() const {
  const AVFormatContext* f = m_format.get();
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    switch (f->streams[i]->codecpar->codec_id) {
      case AV_CODEC_ID_ANSI:
      case AV_CODEC_ID_BINTEXT:
      case AV_CODEC_ID_XBIN:
      case AV_CODEC_ID_IDF:
        throw ImportError(m_displayPath + u" is text, not a video (FFmpeg would draw its characters as pictures)");
      default:
        break;
    }
  }
  // The bytes alone, without the name, probed as FFmpeg probes a file: a
  // larger start of it until a format is seen, up to 1 MiB.
  constexpr std::size_t kMaxProbe = std::size_t{1} << 20;
  std::vector<std::uint8_t> head;
  for (std::size_t size = 2048;; size *= 2) {
    head.assign(size + AVPROBE_PADDING_SIZE, 0);
    std::size_t got = 0;
    try {
      got = m_file->file.readAt(0, head.data(), size);
    } catch (const Failure&) {
      return;  // FFmpeg has read it: its own reads will tell
    }
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    probe.buf_size = static_cast<int>(got);
    int score = 0;
    if (av_probe_input_format3(&probe, 1, &score) != nullptr && score > 0) return;
    if (got < size || size >= kMaxProbe) break;
  }
  const char* name = f->iformat->long_name ? f->iformat->long_name : f->iformat->name;
  throw ImportError(m_displayPath + u" is not a video file FFmpeg can read: only its name's extension says what it is (" +
                    u16(name ? name : "?") + u"), its bytes match no format FFmpeg knows");
}

MediaInput::~MediaInput() = default;

std::unique_ptr<MediaInput> MediaInput::secondDemuxer() const {
  return std::unique_ptr<MediaInput>(new MediaInput(m_file, m_displayPath, m_cancel));
}

MediaInput::MediaInput(std::shared_ptr<OpenFile> file, const std::u16string& displayPath,
                       const std::atomic<bool>* cancel)
    : m_file(std::move(file)), m_displayPath(displayPath), m_cancel(cancel) {
  const bool secondOfFile = m_file.use_count() > 1;
  constexpr int kBufferSize = 32 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) throw std::bad_alloc();
  m_io.reset(avio_alloc_context(buffer, kBufferSize, 0, this, &MediaInput::readInput, nullptr, &MediaInput::seekInput));
  if (!m_io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) throw std::bad_alloc();
  raw->pb = m_io.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->interrupt_callback.callback = &MediaInput::interrupted;
  raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
  // The name serves FFmpeg's guess by extension, as the name's own bytes
  // (a name that is not UTF-8 stays itself); "file:" keeps a name with a
  // colon in it from reading as a protocol where a demuxer opens a file
  // beside it. The image reader takes exactly the file named, never a
  // numbered sequence that a '%' in the name would spell.
  const std::string url = "file:" + toNativePath(displayPath);
  AVDictionary* options = nullptr;
  if (av_dict_set(&options, "pattern_type", "none", 0) < 0) throw std::bad_alloc();
  // Here FFmpeg's out-of-memory code is the file's doing: a damaged or
  // crafted header that claims a table larger than FFmpeg will allocate
  // (an MP4 of 44 bytes can). So it is reported as an unreadable file.
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    throw ImportError(displayPath + u" is not a video file FFmpeg can read (" + u16(errorText(opened)) + u")");
  }
  m_format.reset(raw);
  if (!secondOfFile) refuseWhatIsNoVideo();
  const int found = avformat_find_stream_info(raw, nullptr);
  if (found < 0) {
    throw ImportError(displayPath + u" is not a video file FFmpeg can read (" + u16(errorText(found)) + u")");
  }
}

int MediaInput::bestStream(AVMediaType type, int related, const AVCodec** decoder) const {
  AVFormatContext* f = m_format.get();
  const int index = av_find_best_stream(f, type, -1, related, decoder, 0);
  if (index == AVERROR_DECODER_NOT_FOUND) {
    const int any = av_find_best_stream(f, type, -1, related, nullptr, 0);
    const char* name = any >= 0 ? avcodec_get_name(f->streams[any]->codecpar->codec_id) : "?";
    throw ImportError(m_displayPath + u": this build of FFmpeg has no decoder for its " +
                      (type == AVMEDIA_TYPE_VIDEO ? u"video" : u"sound") + u" (" + u16(name) + u")");
  }
  return index >= 0 ? index : -1;
}

void MediaInput::use(std::initializer_list<int> streams) {
  m_queues.clear();
  for (const int i : streams) {
    if (i >= 0) m_queues[i];
  }
  for (unsigned i = 0; i < m_format->nb_streams; ++i) {
    m_format->streams[i]->discard = m_queues.count(static_cast<int>(i)) != 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

bool MediaInput::nextPacket(int stream, AVPacket* packet) {
  std::deque<PacketPtr>& queue = m_queues.at(stream);
  while (queue.empty()) {
    if (m_ended) return false;
    const int read = av_read_frame(m_format.get(), packet);
    if (read < 0) {
      // Out of memory from a read is a damaged packet size (an MP4 whose
      // sample table says 512 MiB a sample): the streams end there, as at
      // any read error, and the run says where.
      if (read != AVERROR_EOF) m_readError = errorText(read);
      m_ended = true;
      return false;
    }
    if (packet->stream_index == stream) return true;
    const auto other = m_queues.find(packet->stream_index);
    if (other != m_queues.end()) {
      PacketPtr kept = newPacket();
      av_packet_move_ref(kept.get(), packet);
      other->second.push_back(std::move(kept));
    }
    av_packet_unref(packet);
  }
  av_packet_move_ref(packet, queue.front().get());
  queue.pop_front();
  return true;
}

bool MediaInput::seek(std::int64_t micros) {
  if (avformat_seek_file(m_format.get(), -1, std::numeric_limits<std::int64_t>::min(), micros, micros, 0) < 0) {
    return false;
  }
  for (auto& [index, queue] : m_queues) queue.clear();
  m_ended = false;
  return true;
}

// ---------------------------------------------------------------------------
// StreamDecoder

StreamDecoder::StreamDecoder(MediaInput& input, int index, const AVCodec* decoder, int threads)
    : m_input(input), m_index(index), m_packet(newPacket()) {
  m_codec.reset(avcodec_alloc_context3(decoder));
  if (!m_codec) throw std::bad_alloc();
  check(avcodec_parameters_to_context(m_codec.get(), stream()->codecpar), input.displayPath());
  m_codec->pkt_timebase = stream()->time_base;
  m_codec->thread_count = threads;
  check(avcodec_open2(m_codec.get(), decoder, nullptr), input.displayPath() + u": its decoder cannot be opened");
}

void StreamDecoder::flush() { avcodec_flush_buffers(m_codec.get()); }

bool StreamDecoder::decodeOne(const AVPacket* packet, AVFrame* frame) {
  const int sent = avcodec_send_packet(m_codec.get(), packet);
  if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
  m_draining = true;
  avcodec_send_packet(m_codec.get(), nullptr);
  const int got = avcodec_receive_frame(m_codec.get(), frame);
  if (got < 0 && m_readError.empty()) m_readError = errorText(sent < 0 ? sent : got);
  return got == 0;
}

bool StreamDecoder::receive(AVFrame* frame) {
  for (;;) {
    const int got = avcodec_receive_frame(m_codec.get(), frame);
    if (got == 0) {
      m_failedReceives = 0;
      return true;
    }
    if (got == AVERROR_EOF) return false;
    if (got != AVERROR(EAGAIN)) {
      // a broken frame at the end of a cut file ends the stream here; a
      // decoder that keeps failing without taking input ends it too
      if (m_draining || ++m_failedReceives > kMaxFailedReceives) {
        if (m_readError.empty()) m_readError = errorText(got);
        return false;
      }
      continue;
    }
    m_failedReceives = 0;
    if (m_draining) return false;
    if (!m_input.nextPacket(m_index, m_packet.get())) {
      // drain: a null packet, then receive until the decoder says EOF
      m_draining = true;
      avcodec_send_packet(m_codec.get(), nullptr);
      continue;
    }
    const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
    av_packet_unref(m_packet.get());
    if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
    // AVERROR_INVALIDDATA and the like: skip the packet, keep going
  }
}

// ---------------------------------------------------------------------------
// Deinterlacer

Deinterlacer::Deinterlacer(const AVFrame* first, AVRational timeBase, bool deintAll, int threads)
    : m_timeBase(timeBase), m_deintAll(deintAll), m_threads(threads) {
  build(first);
}

void Deinterlacer::build(const AVFrame* like) {
  m_source = nullptr;
  m_sink = nullptr;
  m_graph.reset(avfilter_graph_alloc());
  if (!m_graph) throw std::bad_alloc();
  // set before the filters are made: each starts its slice threads then
  m_graph->nb_threads = m_threads;
  m_width = like->width;
  m_height = like->height;
  m_format = like->format;
  const AVRational timeBase = m_timeBase;
  const bool deintAll = m_deintAll;
  const std::u16string what = u"the deinterlacer cannot be set up";
  const AVRational aspect = like->sample_aspect_ratio.num > 0 ? like->sample_aspect_ratio : AVRational{1, 1};
  const std::string args = "video_size=" + std::to_string(like->width) + "x" + std::to_string(like->height) +
                           ":pix_fmt=" + std::to_string(like->format) + ":time_base=" +
                           std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den) +
                           ":pixel_aspect=" + std::to_string(aspect.num) + "/" + std::to_string(aspect.den);
  check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                     m_graph.get()),
        what);
  check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     m_graph.get()),
        what);
  AVFilterContext* bwdif = nullptr;
  const std::string options = std::string("mode=send_frame:parity=auto:deint=") + (deintAll ? "all" : "interlaced");
  const AVFilter* filter = avfilter_get_by_name("bwdif");
  if (!filter) throw ImportError(what + u" (this build of FFmpeg has no bwdif filter)");
  check(avfilter_graph_create_filter(&bwdif, filter, "bwdif", options.c_str(), nullptr, m_graph.get()), what);
  check(avfilter_link(m_source, 0, bwdif, 0), what);
  check(avfilter_link(bwdif, 0, m_sink, 0), what);
  check(avfilter_graph_config(m_graph.get(), nullptr), what);
}

void Deinterlacer::push(AVFrame* frame) {
  if (frame->width != m_width || frame->height != m_height || frame->format != m_format) {
    finish();
    for (FramePtr out = newFrame(); av_buffersink_get_frame(m_sink, out.get()) >= 0; out = newFrame()) {
      m_drained.push_back(std::move(out));
    }
    build(frame);
  }
  check(av_buffersrc_add_frame_flags(m_source, frame, 0), u"the deinterlacer failed");
}

void Deinterlacer::finish() { check(av_buffersrc_add_frame_flags(m_source, nullptr, 0), u"the deinterlacer failed"); }

bool Deinterlacer::pull(AVFrame* frame) {
  if (!m_drained.empty()) {
    av_frame_move_ref(frame, m_drained.front().get());
    m_drained.pop_front();
    return true;
  }
  const int got = av_buffersink_get_frame(m_sink, frame);
  if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return false;
  check(got, u"the deinterlacer failed");
  return true;
}

// ---------------------------------------------------------------------------
// PictureConverter

namespace {

AVPixelFormat pixelFormatFor(std::uint16_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8:
      return AV_PIX_FMT_RGB8;  // (msb) 3 red, 3 green, 2 blue: the 3-3-2 palette's index
    case 16:
      return AV_PIX_FMT_RGB555LE;  // BI_RGB at 16 bits
    default:
      return AV_PIX_FMT_BGR24;
  }
}

// The scaler's coefficient table for the frame's colour space, or nothing
// to keep the scaler's own choice.
// A frame's colour field as the stream stated it. FFmpeg passes on what a
// stream says, also values its enum does not name (a damaged MPEG-4 stream
// said 44), and reading such a value as the C++ enum is undefined; its
// bytes read as an int are not.
template <typename Enum>
int rawColourValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

std::optional<int> colourTable(int space) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    default:
      return std::nullopt;
  }
}

}  // namespace

PictureConverter::PictureConverter(const BmpLayout& layout, Fit fit, int quarterTurns, bool mirrored, int threads)
    : m_layout(layout),
      m_fit(fit),
      m_quarterTurns(quarterTurns),
      m_mirrored(mirrored),
      m_threads(threads),
      m_format(pixelFormatFor(layout.bitsPerPixel)),
      m_bytesPerPixel(layout.bitsPerPixel / 8),
      m_cropped(newFrame()),
      m_scaled(newFrame()) {}

// A scaler from source's size and format to the scaled size, its work
// shared among m_threads slice threads (the scaling is most of an import's
// time). The slices give the same pixels as one thread.
void PictureConverter::openScaler(const AVFrame* source) {
  m_scaler.reset(sws_alloc_context());
  if (!m_scaler) throw std::bad_alloc();
  SwsContext* c = m_scaler.get();
  av_opt_set_int(c, "srcw", source->width, 0);
  av_opt_set_int(c, "srch", source->height, 0);
  av_opt_set_int(c, "src_format", source->format, 0);
  av_opt_set_int(c, "dstw", m_scaledWidth, 0);
  av_opt_set_int(c, "dsth", m_scaledHeight, 0);
  av_opt_set_int(c, "dst_format", m_format, 0);
  av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
  // the scaler's own "0" is one thread, not one per core
  av_opt_set_int(c, "threads", m_threads > 0 ? m_threads : std::min(av_cpu_count(), 8), 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    m_scaler.reset();
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(source->format));
    throw ImportError(u"pictures in the pixel format " + u16(name ? name : "?") + u" cannot be converted");
  }
  m_scalerWidth = source->width;
  m_scalerHeight = source->height;
  m_scalerFormat = source->format;
  m_scalerOutWidth = m_scaledWidth;
  m_scalerOutHeight = m_scaledHeight;
  av_frame_unref(m_scaled.get());
}

void PictureConverter::convert(const AVFrame* frame, AVRational aspect, std::span<std::uint8_t> file) {
  const std::span<std::uint8_t> pixels = file.subspan(m_layout.pixelOffset);
  if (frame->width != m_sourceWidth || frame->height != m_sourceHeight || av_cmp_q(aspect, m_sourceAspect) != 0) {
    m_sourceWidth = frame->width;
    m_sourceHeight = frame->height;
    m_sourceAspect = aspect;
    m_placement = placePicture(frame->width, frame->height, AspectRatio{aspect.num, aspect.den}, m_quarterTurns,
                               static_cast<int>(m_layout.width), static_cast<int>(m_layout.height), m_fit);
    // black (index 0 of the 3-3-2 palette too) wherever the picture is not
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    const bool sideways = m_placement.quarterTurns % 2 != 0;
    m_scaledWidth = sideways ? m_placement.picture.height : m_placement.picture.width;
    m_scaledHeight = sideways ? m_placement.picture.width : m_placement.picture.height;
    av_frame_unref(m_scaled.get());  // the scaler makes it anew in the new size
  }

  const AVFrame* source = frame;
  const Rect& s = m_placement.source;
  if (s.x != 0 || s.y != 0 || s.width != frame->width || s.height != frame->height) {
    av_frame_unref(m_cropped.get());
    check(av_frame_ref(m_cropped.get(), frame), u"a picture cannot be cropped");
    m_cropped->crop_left = static_cast<std::size_t>(s.x);
    m_cropped->crop_top = static_cast<std::size_t>(s.y);
    m_cropped->crop_right = static_cast<std::size_t>(frame->width - s.x - s.width);
    m_cropped->crop_bottom = static_cast<std::size_t>(frame->height - s.y - s.height);
    check(av_frame_apply_cropping(m_cropped.get(), AV_FRAME_CROP_UNALIGNED), u"a picture cannot be cropped");
    source = m_cropped.get();
  }

  const bool newScaler = !m_scaler || source->width != m_scalerWidth || source->height != m_scalerHeight ||
                         source->format != m_scalerFormat || m_scaledWidth != m_scalerOutWidth ||
                         m_scaledHeight != m_scalerOutHeight;
  if (newScaler) openScaler(source);
  // the source's colour matrix and range where it states them; setting
  // them rebuilds the scaler's tables, so only when they change
  const int colourSpace = rawColourValue(source->colorspace);
  const int colourRange = rawColourValue(source->color_range);
  if (newScaler || colourSpace != m_colourSpace || colourRange != m_colourRange) {
    m_colourSpace = colourSpace;
    m_colourRange = colourRange;
    int* inverseTable = nullptr;
    int sourceRange = 0;
    int* table = nullptr;
    int range = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(m_scaler.get(), &inverseTable, &sourceRange, &table, &range, &brightness, &contrast,
                                 &saturation) >= 0) {
      const std::optional<int> space = colourTable(colourSpace);
      const int* sourceTable = space ? sws_getCoefficients(*space) : inverseTable;
      if (colourRange == AVCOL_RANGE_JPEG) sourceRange = 1;
      if (colourRange == AVCOL_RANGE_MPEG) sourceRange = 0;
      sws_setColorspaceDetails(m_scaler.get(), sourceTable, sourceRange, table, range, brightness, contrast,
                               saturation);
    }
  }
  check(sws_scale_frame(m_scaler.get(), m_scaled.get(), source), u"a picture cannot be scaled");
  if (source == m_cropped.get()) av_frame_unref(m_cropped.get());
  place(pixels);
}

// Copies the scaled picture into its rectangle of the bitmap, turning it.
// Bitmap rows are stored bottom-up: picture row y is stored row height-1-y.
void PictureConverter::place(std::span<std::uint8_t> pixels) const {
  const Rect& p = m_placement.picture;
  const auto bpp = static_cast<std::size_t>(m_bytesPerPixel);
  const int sw = m_scaledWidth;
  const int sh = m_scaledHeight;
  const auto stride = static_cast<std::size_t>(m_scaled->linesize[0]);
  for (int y = 0; y < p.height; ++y) {
    const std::size_t storedRow = m_layout.height - 1 - static_cast<std::size_t>(p.y + y);
    std::uint8_t* out = pixels.data() + storedRow * m_layout.stride + static_cast<std::size_t>(p.x) * bpp;
    if (m_placement.quarterTurns == 0 && !m_mirrored) {
      std::memcpy(out, m_scaled->data[0] + static_cast<std::size_t>(y) * stride,
                  static_cast<std::size_t>(p.width) * bpp);
      continue;
    }
    for (int x = 0; x < p.width; ++x) {
      // the scaled pixel that lands at (x, y) once mirrored and turned clockwise
      const ScaledPixel turned = turnedPixel(m_placement.quarterTurns, x, y, sw, sh);
      const int sx = m_mirrored ? sw - 1 - turned.x : turned.x;
      const int sy = turned.y;
      const std::uint8_t* in = m_scaled->data[0] + static_cast<std::size_t>(sy) * stride +
                               static_cast<std::size_t>(sx) * bpp;
      std::memcpy(out + static_cast<std::size_t>(x) * bpp, in, bpp);
    }
  }
}

// ---------------------------------------------------------------------------
// SoundTrack

SoundTrack::SoundTrack(StreamDecoder& decoder, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                       std::int64_t originMicros)
    : m_decoder(decoder),
      m_rate(rate),
      m_format(bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16),
      m_bytesPerSample(static_cast<std::uint32_t>(channels) * bits / 8u),
      m_originMicros(originMicros),
      m_frame(newFrame()) {
  av_channel_layout_default(&m_layout, channels);
}

SoundTrack::~SoundTrack() {
  av_channel_layout_uninit(&m_layout);
  av_channel_layout_uninit(&m_inLayout);
}

// Timestamps coarser than a sample (Matroska's 1 ms is 48 samples at
// 48 kHz) place a frame up to half a tick off. The frames of a codec with
// one frame size (AAC, MP3, AC-3) or of PCM in blocks of one size lie on a
// grid of that size from the stream's start, so the multiple of the size
// within half a tick of the timestamp is where the frame truly starts: the
// sound after a seek then stands to the sample, as with exact time bases.
// (Vorbis and the like mix frame sizes: their timestamps are taken as they are.)
std::optional<long double> SoundTrack::secondsOf(const AVFrame* frame) {
  m_onGrid = false;
  if (frame->best_effort_timestamp == AV_NOPTS_VALUE || frame->sample_rate <= 0) return std::nullopt;
  const AVStream* st = m_decoder.stream();
  const AVRational tb = st->time_base;
  if (tb.num <= 0 || tb.den <= 0) return std::nullopt;
  const long double start = st->start_time != AV_NOPTS_VALUE ? static_cast<long double>(st->start_time) : 0.0L;
  const long double tick = static_cast<long double>(tb.num) / tb.den;  // seconds
  const long double rate = frame->sample_rate;
  // samples since the stream's start, as the timestamp says
  long double samples = (static_cast<long double>(frame->best_effort_timestamp) - start) * tick * rate;
  const long double tickSamples = tick * rate;
  const AVCodecParameters* codec = st->codecpar;
  const int frameSize = codec->frame_size > 0                             ? codec->frame_size
                        : av_get_bits_per_sample(codec->codec_id) > 0 ? frame->nb_samples
                                                                          : 0;
  if (tickSamples > 1 && frameSize > 0 && std::fabs(samples) < 1e15L) {
    const long double size = frameSize;
    const long double onGrid = std::round(samples / size) * size;
    m_onGrid = std::fabs(onGrid - samples) <= tickSamples / 2;
    if (m_onGrid) samples = onGrid;
  }
  return start * tick + samples / rate;
}

bool SoundTrack::pull(SoundTimeline& timeline) {
  if (!m_decoder.receive(m_frame.get())) return false;
  AVFrame* f = m_frame.get();
  const std::optional<long double> at = secondsOf(f);
  if (!timeline.started()) {
    // where the first sample stands on the timeline, in output samples
    std::int64_t samples = 0;
    if (at) {
      const AVRational tb = m_decoder.stream()->time_base;
      const std::int64_t origin = av_rescale_q(m_originMicros, kMicroseconds, tb);
      samples = av_rescale_q_rnd(f->best_effort_timestamp - origin, tb, AVRational{1, static_cast<int>(m_rate)},
                                 static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
      if (m_onGrid) {
        const long double offset = (*at - static_cast<long double>(m_originMicros) / 1e6L) * m_rate;
        const long double limit = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 2);
        samples = static_cast<std::int64_t>(std::round(std::clamp(offset, -limit, limit)));
      }
    }
    timeline.startAt(samples);
  }
  if (!m_resampler || f->sample_rate != m_inRate || f->format != m_inFormat ||
      av_channel_layout_compare(&f->ch_layout, &m_inLayout) != 0) {
    if (m_resampler) finish(timeline);
    openResampler(f);
  }
  // Sample k of the timeline is at k / rate: where the timestamps leave a
  // gap (a camera dropped packets), silence fills it. (Timestamps that go
  // back, where streams were joined, are taken as they come.)
  if (const std::int64_t gap = timeline.gapBefore(at, f->nb_samples, f->sample_rate); gap > 0) {
    check(swr_inject_silence(m_resampler.get(), static_cast<int>(gap)), u"the sound cannot be resampled");
  }
  const int room = swr_get_out_samples(m_resampler.get(), f->nb_samples);
  check(room, u"the sound cannot be resampled");
  m_converted.resize(static_cast<std::size_t>(room) * m_bytesPerSample + m_bytesPerSample);
  std::uint8_t* out[1] = {m_converted.data()};
  const int got = swr_convert(m_resampler.get(), out, room, const_cast<const std::uint8_t**>(f->extended_data),
                              f->nb_samples);
  check(got, u"the sound cannot be resampled");
  append(timeline, got);
  av_frame_unref(f);
  return true;
}

void SoundTrack::openResampler(const AVFrame* frame) {
  AVChannelLayout in{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, frame->ch_layout.nb_channels);
  } else {
    check(av_channel_layout_copy(&in, &frame->ch_layout), u"the sound cannot be resampled");
  }
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &m_layout, m_format, static_cast<int>(m_rate), &in,
                                       static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  m_resampler.reset(raw);
  check(made, u"the sound cannot be resampled");
  check(swr_init(m_resampler.get()), u"the sound cannot be resampled");
  av_channel_layout_uninit(&m_inLayout);
  check(av_channel_layout_copy(&m_inLayout, &frame->ch_layout), u"the sound cannot be resampled");
  m_inRate = frame->sample_rate;
  m_inFormat = frame->format;
}

// The resampler holds samples back; a null convert lets them out.
void SoundTrack::finish(SoundTimeline& timeline) {
  if (!m_resampler) return;
  for (;;) {
    const int room = std::max(swr_get_out_samples(m_resampler.get(), 0), 0) + 64;
    m_converted.resize(static_cast<std::size_t>(room) * m_bytesPerSample);
    std::uint8_t* out[1] = {m_converted.data()};
    const int got = swr_convert(m_resampler.get(), out, room, nullptr, 0);
    if (got <= 0) break;
    append(timeline, got);
  }
  m_resampler.reset();
}

void SoundTrack::append(SoundTimeline& timeline, int samples) {
  timeline.append(std::span<const std::uint8_t>(m_converted).first(static_cast<std::size_t>(samples) * m_bytesPerSample));
}

}  // namespace kelvaro::import
