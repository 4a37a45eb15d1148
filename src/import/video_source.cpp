// VideoSource: plans an import from what the container says, then gives
// the frames one by one from the stages in media_streams.h.
#include "import/video_source.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <variant>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
}

#include "analysis/wav_header.h"
#include "import/media_streams.h"
#include "p2v/p2v_layout.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import {

namespace {

// FFmpeg writes its log to stderr until told otherwise.
std::once_flag g_logRouted;
void quietUnlessRouted() {
  std::call_once(g_logRouted, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A time on a stream's clock in microseconds. A crafted time base (a tick of
// years) can put it past the clock: it saturates there instead of wrapping
// to FFmpeg's "no time" (INT64_MIN), and so do the sums below.
constexpr std::int64_t kClockEnd = std::numeric_limits<std::int64_t>::max();
std::int64_t toMicros(std::int64_t ticks, AVRational timeBase) {
  const std::int64_t micros = av_rescale_q(ticks, timeBase, kMicroseconds);
  return micros == AV_NOPTS_VALUE && ticks > 0 ? kClockEnd : micros;
}
std::int64_t addTimes(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kClockEnd : std::numeric_limits<std::int64_t>::min();
}

// Where a stream (the picture, or the sound of a still) ends on the file's
// clock, in microseconds; nothing when the container does not say, or only guesses (from the bit rate, or from
// the timestamps it read at the start and near the end, as MPEG streams do).
std::optional<std::int64_t> streamEndMicros(const AVFormatContext* f, const AVStream* st) {
  if (f->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return std::nullopt;
  const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // An AVI's header states its frame count, which FFmpeg keeps as the
  // stream's nb_frames; its duration is what the index (or, without one,
  // the file) holds, which is shorter when the file is cut. (An MP4's
  // count takes in the samples its edit list leaves out: not there.)
  const AVRational rate = st->avg_frame_rate;
  if (std::strcmp(f->iformat->name, "avi") == 0 && st->nb_frames > 0 && rate.num > 0 && rate.den > 0) {
    const std::int64_t counted = addTimes(toMicros(start, st->time_base), toMicros(st->nb_frames, av_inv_q(rate)));
    const std::int64_t held = st->duration > 0 ? toMicros(addTimes(start, st->duration), st->time_base) : 0;
    return std::max(counted, held);
  }
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    return toMicros(addTimes(start, st->duration), st->time_base);
  }
  // Matroska keeps a stream's length in a tag
  if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0)) {
    std::int64_t micros = 0;
    if (av_parse_time(&micros, tag->value, 1) >= 0 && micros > 0) {
      return addTimes(toMicros(start, st->time_base), micros);
    }
  }
  if (f->duration != AV_NOPTS_VALUE && f->duration > 0) {
    return addTimes(f->start_time != AV_NOPTS_VALUE ? f->start_time : 0, f->duration);
  }
  return std::nullopt;
}

// For a container that states no length, or only guesses it: reads the
// stream's packets to their end (no decoding), with a second demuxer over
// the open file, and returns where the last one ends: the later of the last
// timestamp plus its duration and the first timestamp plus a frameDuration
// (ticks) for every packet, since MPEG streams leave out the timestamps of
// some pictures.
std::int64_t scanStreamEnd(const MediaInput& input, int index, std::int64_t frameDuration) {
  const std::unique_ptr<MediaInput> scan = input.secondDemuxer();
  if (index >= static_cast<int>(scan->format()->nb_streams)) return 0;
  scan->use({index});
  const PacketPtr packet = newPacket();
  const AVStream* st = scan->format()->streams[index];
  const AVRational tb = st->time_base;
  std::optional<std::int64_t> first;
  std::int64_t last = 0;
  std::int64_t packets = 0;
  while (scan->nextPacket(index, packet.get())) {
    ++packets;
    if (packet->pts != AV_NOPTS_VALUE) {
      if (!first || packet->pts < *first) first = packet->pts;
      last = std::max(last, packet->pts + (packet->duration > 0 ? packet->duration : frameDuration));
    }
    av_packet_unref(packet.get());
  }
  const std::int64_t start = first ? *first : st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  return av_rescale_q(std::max(last, start + packets * frameDuration), tb, kMicroseconds);
}

// How the display matrix asks for the picture to be shown: mirrored (left
// and right swapped) first, then turned clockwise by quarter turns.
struct Orientation {
  int quarterTurns = 0;
  bool mirrored = false;
};

Orientation orientationOfStream(const AVStream* st) {
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(std::int32_t)) return {};
  std::int32_t m[9];
  std::memcpy(m, matrix, sizeof m);  // side data carries no alignment promise
  // A matrix that mirrors has a negative determinant; it is a mirror of the
  // picture's columns followed by a turn, and the turn is the matrix with
  // its first row negated (a mirror alone would read as half a turn).
  const double determinant = static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
  Orientation o;
  o.mirrored = determinant < 0;
  if (o.mirrored) {
    m[0] = m[0] == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -m[0];
    m[1] = m[1] == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -m[1];
  }
  const double degrees = av_display_rotation_get(m);
  o.quarterTurns = degrees == degrees ? quarterTurnsOf(degrees) : 0;  // NaN for a degenerate matrix
  return o;
}

bool fieldsInterlaced(AVFieldOrder order) {
  return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

}  // namespace

struct VideoSource::Impl final : DecodedPictures {
  std::u16string path;
  NoteSink notes;
  const std::atomic<bool>* cancel = nullptr;
  ImportFacts facts;
  FrameSourceFacts sourceFacts;

  std::unique_ptr<MediaInput> input;
  std::unique_ptr<StreamDecoder> video;
  std::unique_ptr<StreamDecoder> audio;
  std::unique_ptr<Deinterlacer> deinterlacer;
  int threads = 0;  // the decoders', the deinterlacer's and the scaler's; 0: FFmpeg's choice
  std::unique_ptr<PictureConverter> converter;
  std::unique_ptr<SoundTrack> sound;
  std::unique_ptr<FrameTimeline> frames;

  AVRational timeBase{1, 1};
  std::int64_t originPts = 0;         // the file's start, in the video's time base
  std::int64_t startMicros = 0;       // the timeline's start after it (--start), exact
  std::int64_t untimedPts = 0;        // a first picture's time where it has none: the tick at or before the start
  std::int64_t fallbackDuration = 1;  // a picture's duration when the frame does not say
  bool roundedTimes = true;         // frame times are rounded to the time base
  bool still = false;               // one picture (cover art) for the length of the sound
  bool stillRead = false;
  FramePtr raw = newFrame();
  FramePtr current = newFrame();
  FramePtr ahead = newFrame();
  std::int64_t lastPts = AV_NOPTS_VALUE;
  bool deinterlaceDecided = false;
  bool decoderDone = false;
  bool deinterlacerFinished = false;

  void plan(const ImportSettings& settings);
  std::int64_t slotOf(std::int64_t pts) const {
    return slotAt(pts - originPts, timeBase.num, timeBase.den, roundedTimes, facts.frameRate, startMicros);
  }
  bool nextPicture(AVFrame* frame);

  // DecodedPictures
  std::optional<PictureSlots> readAhead() override;
  void promote() override {
    av_frame_unref(current.get());
    av_frame_move_ref(current.get(), ahead.get());
  }
  void convertCurrent(std::span<std::uint8_t> file, bool) override {
    // the container's aspect first: many codecs carry none of their own
    const AVRational aspect = av_guess_sample_aspect_ratio(input->format(), video->stream(), current.get());
    converter->convert(current.get(), aspect, file);
  }
  std::u16string readErrorSuffix() const override {
    const std::string& e = video->readError();
    return e.empty() ? std::u16string() : u" (" + fromUtf8(e).value_or(u"read error") + u")";
  }
};

void VideoSource::Impl::plan(const ImportSettings& settings) {
  input = std::make_unique<MediaInput>(path, cancel);
  const AVCodec* videoDecoder = nullptr;
  const int videoIndex = input->bestStream(AVMEDIA_TYPE_VIDEO, -1, &videoDecoder);
  if (videoIndex < 0) throw ImportError(path + u" has no video stream");
  const AVCodec* audioDecoder = nullptr;
  const int audioIndex = input->bestStream(AVMEDIA_TYPE_AUDIO, videoIndex, &audioDecoder);
  threads = settings.decodeThreads;
  video = std::make_unique<StreamDecoder>(*input, videoIndex, videoDecoder, settings.decodeThreads);
  const AVStream* st = video->stream();
  timeBase = st->time_base;
  // A music file's cover art (MP3, M4A, FLAC): one picture, shown for as
  // long as the sound runs. Only the sound's packets are read then.
  still = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && audioIndex >= 0;
  if (still) {
    input->use({audioIndex});
  } else {
    input->use({videoIndex, audioIndex});
  }

  const AVFormatContext* f = input->format();
  const std::int64_t start = f->start_time != AV_NOPTS_VALUE ? f->start_time : 0;
  const std::int64_t origin = start + settings.startMicros;
  // The sound, from the same demuxer's packets.
  if (audioIndex >= 0) audio = std::make_unique<StreamDecoder>(*input, audioIndex, audioDecoder, settings.decodeThreads);

  SourceOutline outline;
  const AVRational guessed = av_guess_frame_rate(input->format(), video->stream(), nullptr);
  outline.rateNum = guessed.num;
  outline.rateDen = guessed.den;
  outline.still = still;
  // the stream's average duration, else that of the rate it states, else
  // that of the rate the import settles on
  AVRational fallbackRate = st->avg_frame_rate;
  if (fallbackRate.num <= 0 || fallbackRate.den <= 0) fallbackRate = guessed;
  fallbackDuration = unstatedPictureTicks(fallbackRate.num, fallbackRate.den, plannedFrameRate(settings, outline),
                                          timeBase.num, timeBase.den);
  // The frame count, from where the picture ends (a still's: its sound's).
  const AVStream* timed = still ? input->format()->streams[audioIndex] : st;
  const std::optional<std::int64_t> stated = streamEndMicros(input->format(), timed);
  const std::int64_t end = stated ? *stated : scanStreamEnd(*input, timed->index, still ? 1 : fallbackDuration);
  outline.lengthMicros = addTimes(end, -start);
  outline.lengthStated = stated.has_value();
  outline.soundChannels = audio ? audio->stream()->codecpar->ch_layout.nb_channels : 0;
  facts = planImport(path, settings, outline, notes);
  // The file's start (its first stream's first time) counts in the video's
  // ticks, as the pictures' times do. A start given after it is taken as it
  // is, not moved to the nearest tick: 3.3 s in an AVI's 1/25 s ticks stays
  // between two pictures and shows the one before, as the sound starts at
  // 3.3 s.
  originPts = av_rescale_q(start, kMicroseconds, timeBase);
  startMicros = settings.startMicros;
  const std::int64_t startTicks = av_rescale_q_rnd(startMicros, kMicroseconds, timeBase, AV_ROUND_DOWN);
  const bool startOnTick = startTicks == av_rescale_q_rnd(startMicros, kMicroseconds, timeBase, AV_ROUND_UP);
  untimedPts = addTimes(originPts, startTicks);

  const AVRational rate = st->avg_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    // ticks per frame: (den x rate.den) / (num x rate.num), exact or not
    roundedTimes = (std::int64_t{timeBase.den} * rate.den) % (std::int64_t{timeBase.num} * rate.num) != 0;
  }
  sourceFacts = frameSourceFactsOf(facts);
  // only now, with the size known to be wanted, the frame's buffer
  frames = std::make_unique<FrameTimeline>(path, facts, notes, cancel);

  const Orientation orientation = orientationOfStream(st);
  converter = std::make_unique<PictureConverter>(facts.bitmap, settings.fit, orientation.quarterTurns,
                                                 orientation.mirrored, settings.decodeThreads);
  if (audio) sound = std::make_unique<SoundTrack>(*audio, facts.sampleRate, facts.channels, facts.bitsPerSample, origin);
  if (settings.startMicros > 0) {
    // A file that cannot seek is read from its start; the frames before
    // the start are passed over all the same. FFmpeg seeks to the tick
    // nearest the time: one more tick back from a start between two, so the
    // picture before the start is read (from the file's start where that
    // is before it).
    const std::int64_t tickMicros = av_rescale_q_rnd(1, timeBase, kMicroseconds, AV_ROUND_UP);
    const std::int64_t seekTo = startOnTick ? origin : addTimes(origin, -tickMicros);
    if (seekTo > start && input->seek(seekTo)) {
      video->flush();
      if (audio) audio->flush();
    }
  }
}

bool VideoSource::Impl::nextPicture(AVFrame* frame) {
  for (;;) {
    if (deinterlacer && deinterlacer->pull(frame)) return true;
    if (decoderDone) {
      if (deinterlacer && !deinterlacerFinished) {
        deinterlacer->finish();
        deinterlacerFinished = true;
        continue;
      }
      return false;
    }
    if (!video->receive(raw.get())) {
      decoderDone = true;
      continue;
    }
    if (!deinterlaceDecided) {
      deinterlaceDecided = true;
      // swscale would blend the two fields of an interlaced picture
      const bool flagged = raw->interlaced_frame != 0;
      if (flagged || fieldsInterlaced(video->stream()->codecpar->field_order)) {
        deinterlacer = std::make_unique<Deinterlacer>(raw.get(), timeBase, !flagged, threads);
      }
    }
    if (deinterlacer) {
      deinterlacer->push(raw.get());
      continue;
    }
    av_frame_move_ref(frame, raw.get());
    return true;
  }
}

std::optional<PictureSlots> VideoSource::Impl::readAhead() {
  if (still) {
    // the cover art, once: it covers the whole timeline
    if (stillRead || !video->decodeOne(&video->stream()->attached_pic, ahead.get())) return std::nullopt;
    stillRead = true;
    return PictureSlots{0, std::numeric_limits<std::int64_t>::max()};
  }
  if (!nextPicture(ahead.get())) return std::nullopt;
  std::int64_t pts = ahead->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = lastPts == AV_NOPTS_VALUE ? untimedPts : lastPts + fallbackDuration;
  lastPts = pts;
  const std::int64_t duration = ahead->pkt_duration > 0 ? ahead->pkt_duration : fallbackDuration;
  return PictureSlots{slotOf(pts), slotOf(pts + duration)};
}

VideoSource::VideoSource(const std::u16string& path, const ImportSettings& settings, NoteSink notes,
                         const std::atomic<bool>* cancel)
    : m_impl(std::make_unique<Impl>()) {
  quietUnlessRouted();
  m_impl->path = path;
  m_impl->notes = std::move(notes);
  m_impl->cancel = cancel;
  m_impl->plan(settings);
}

VideoSource::~VideoSource() = default;

const ImportFacts& VideoSource::importFacts() const { return m_impl->facts; }

const FrameSourceFacts& VideoSource::facts() const { return m_impl->sourceFacts; }

std::int32_t VideoSource::framesDone() const { return m_impl->frames->framesDone(); }

bool VideoSource::deinterlacing() const { return m_impl->deinterlacer != nullptr; }

FrameStep VideoSource::next(FrameSlot& slot) {
  return m_impl->frames->next(slot, *m_impl, m_impl->sound.get());
}

// ---------------------------------------------------------------------------
// FFmpeg's log

namespace {

std::mutex g_logMutex;
std::function<void(const std::string&)> g_logSink;
bool g_logVerbose = false;

void logCallback(void* object, int level, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_logVerbose || !g_logSink || level > av_log_get_level()) return;
  char line[1024];
  int prefix = 1;
  av_log_format_line2(object, level, format, args, line, sizeof line, &prefix);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) g_logSink(text);
}

}  // namespace

void routeFfmpegLog(bool verbose, std::function<void(const std::string&)> sink) {
  std::call_once(g_logRouted, [] {});
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logVerbose = verbose;
  g_logSink = std::move(sink);
  av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_QUIET);
  av_log_set_callback(&logCallback);
}

std::string ffmpegLicence() { return avcodec_license(); }

void routeDecoderLog(bool verbose, std::function<void(const std::string&)> sink) {
  routeFfmpegLog(verbose, std::move(sink));
}

std::unique_ptr<ImportSource> openImportSource(const std::u16string& path, const ImportSettings& settings,
                                               NoteSink notes, const std::atomic<bool>* cancel) {
  return std::make_unique<VideoSource>(path, settings, std::move(notes), cancel);
}

}  // namespace kelvaro::import
