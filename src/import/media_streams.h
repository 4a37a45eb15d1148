// The FFmpeg stages of a video import, each a small class over one FFmpeg
// object: the file's one demuxer, a stream's decoder, the deinterlacer, the
// picture converter and the sound track. Used by video_source.cpp; tests reach them
// through VideoSource.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/bmp_header.h"
#include "import/ffmpeg_handles.h"
#include "import/frame_timeline.h"
#include "import/import_plan.h"
#include "platform/file.h"

namespace kelvaro::import {

// The video file, opened once, and one demuxer over it. The packets of the
// streams in use go to a queue each, so that the picture and the sound are
// decoded at their own pace whatever the file's interleaving; the other
// streams are discarded.
class MediaInput {
 public:
  // Opens displayPath for shared reading and reads its header and stream
  // info. Throws ImportError when the file cannot be opened or read as
  // media, std::bad_alloc. cancel, when given, is polled while FFmpeg reads.
  MediaInput(const std::u16string& displayPath, const std::atomic<bool>* cancel);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // A second demuxer over the same open file, reading at its own position
  // (the scan for the end of a picture whose length the file does not state).
  std::unique_ptr<MediaInput> secondDemuxer() const;

  AVFormatContext* format() const { return m_format.get(); }
  const std::u16string& displayPath() const { return m_displayPath; }

  // The best stream of type (related to the stream with index related, or
  // -1) and its decoder; -1 when there is none. Throws ImportError when this
  // build of FFmpeg has no decoder for it.
  int bestStream(AVMediaType type, int related, const AVCodec** decoder) const;
  // Reads only the packets of these streams (indices; -1 is passed over).
  void use(std::initializer_list<int> streams);

  // The next packet of stream (one in use), from its queue or read from the
  // file; false at the end of the file or at a read error (readError() then
  // says why). Throws std::bad_alloc.
  bool nextPacket(int stream, AVPacket* packet);
  // Moves to the key frame at or before micros (on the file's clock) and
  // empties the queues; false when the file cannot seek (it is then read on
  // from where it stands).
  bool seek(std::int64_t micros);
  const std::string& readError() const { return m_readError; }

 private:
  struct OpenFile;
  MediaInput(std::shared_ptr<OpenFile> file, const std::u16string& displayPath, const std::atomic<bool>* cancel);
  // Throws ImportError for a file FFmpeg opened that is no video: text, or
  // bytes that match no format (only the name's extension chose one).
  void refuseWhatIsNoVideo() const;
  static int interrupted(void* flag);
  static int readInput(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seekInput(void* opaque, std::int64_t offset, int whence);

  // Declared before m_format, so they outlive it.
  std::shared_ptr<OpenFile> m_file;
  std::uint64_t m_position = 0;  // this demuxer's place in the file
  IoContextPtr m_io;
  std::u16string m_displayPath;
  const std::atomic<bool>* m_cancel;
  FormatPtr m_format;
  std::map<int, std::deque<PacketPtr>> m_queues;  // by stream index, the streams in use
  bool m_ended = false;
  std::string m_readError;
};

// The decoder of one stream of a MediaInput.
class StreamDecoder {
 public:
  // threads: the decoder's thread count, 0 for automatic.
  StreamDecoder(MediaInput& input, int index, const AVCodec* decoder, int threads);

  int index() const { return m_index; }
  AVStream* stream() const { return m_input.format()->streams[m_index]; }
  AVCodecContext* codec() const { return m_codec.get(); }
  MediaInput& input() const { return m_input; }

  // The next decoded frame; false once the decoder is drained at the end of
  // the stream (or the read failed: then readError() says why).
  bool receive(AVFrame* frame);
  // Decodes packet alone (a still picture that the stream carries beside
  // its packets, such as cover art) into frame; false when it gives none.
  bool decodeOne(const AVPacket* packet, AVFrame* frame);
  // Forgets what the decoder holds (after a seek).
  void flush();
  const std::string& readError() const { return m_readError.empty() ? m_input.readError() : m_readError; }

 private:
  static constexpr int kMaxFailedReceives = 1000;
  MediaInput& m_input;
  int m_index;
  CodecPtr m_codec;
  PacketPtr m_packet;
  bool m_draining = false;
  int m_failedReceives = 0;  // decoder errors in a row
  std::string m_readError;
};

// bwdif over a frame sequence: one frame out for each frame in.
class Deinterlacer {
 public:
  // Built for frames like first, of a stream with timeBase. deintAll: every
  // frame, not only those flagged interlaced. threads: bwdif's slice threads
  // (0: FFmpeg's choice, one per core), so that the jobs of a batch share
  // the cores as their decoders do.
  Deinterlacer(const AVFrame* first, AVRational timeBase, bool deintAll, int threads);
  // Takes the frame's data; frame is left empty. A frame of another size or
  // pixel format than the graph's first lets the graph's frames out and
  // starts a graph for it: bwdif handed a larger frame reads past it.
  void push(AVFrame* frame);
  void finish();              // no more frames: let the last ones out
  bool pull(AVFrame* frame);  // a deinterlaced frame, when one is ready

 private:
  void build(const AVFrame* like);

  AVRational m_timeBase;
  bool m_deintAll;
  int m_threads;
  int m_width = 0;
  int m_height = 0;
  int m_format = -1;
  GraphPtr m_graph;
  AVFilterContext* m_source = nullptr;
  AVFilterContext* m_sink = nullptr;
  std::deque<FramePtr> m_drained;  // the last graph's frames, not yet pulled
};

// Scales (and crops, turns, letterboxes) decoded pictures into the pixel
// rows of a bottom-up BMP.
class PictureConverter {
 public:
  // threads: the scaler's slice threads (0: one per core).
  // mirrored: left and right swapped before the turns.
  PictureConverter(const BmpLayout& layout, Fit fit, int quarterTurns, bool mirrored, int threads);
  // aspect: the frame's sample aspect ratio (the stream's where the frame
  // carries none). Requires: file holds the layout's fileSize bytes with
  // its headers written.
  void convert(const AVFrame* frame, AVRational aspect, std::span<std::uint8_t> file);

 private:
  void openScaler(const AVFrame* source);
  void place(std::span<std::uint8_t> pixels) const;

  BmpLayout m_layout;
  Fit m_fit;
  int m_quarterTurns;
  bool m_mirrored;
  int m_threads;
  AVPixelFormat m_format;
  int m_bytesPerPixel;
  // The placement for the frame shape last seen.
  int m_sourceWidth = -1;
  int m_sourceHeight = -1;
  AVRational m_sourceAspect{0, 1};
  Placement m_placement;
  ScalerPtr m_scaler;
  int m_scalerWidth = 0;  // what the scaler was made for
  int m_scalerHeight = 0;
  int m_scalerFormat = -1;
  int m_scalerOutWidth = 0;
  int m_scalerOutHeight = 0;
  // What the scaler was last set up for, as the frame's raw values.
  int m_colourSpace = AVCOL_SPC_UNSPECIFIED;
  int m_colourRange = AVCOL_RANGE_UNSPECIFIED;
  FramePtr m_cropped;
  FramePtr m_scaled;  // the scaled picture before turning, top row first
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
};

// A stream's sound onto the frames' timeline (frame_timeline.h): decoded,
// resampled to the timeline's rate, channels and bits, placed by its first
// timestamp and with silence where the timestamps leave a gap.
class SoundTrack final : public SoundFeed {
 public:
  // The timeline starts at originMicros on the file's clock.
  SoundTrack(StreamDecoder& decoder, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
             std::int64_t originMicros);
  ~SoundTrack() override;
  SoundTrack(const SoundTrack&) = delete;
  SoundTrack& operator=(const SoundTrack&) = delete;

  bool pull(SoundTimeline& timeline) override;
  void finish(SoundTimeline& timeline) override;

 private:
  void openResampler(const AVFrame* frame);
  // Where frame's first sample stands on the file's clock, in seconds;
  // nothing when the frame has no timestamp. m_onGrid says whether it was
  // put on its frame size's grid.
  std::optional<long double> secondsOf(const AVFrame* frame);
  void append(SoundTimeline& timeline, int samples);

  StreamDecoder& m_decoder;
  std::uint32_t m_rate;
  AVChannelLayout m_layout;
  AVSampleFormat m_format;
  std::uint32_t m_bytesPerSample;  // one sample frame, all channels
  std::int64_t m_originMicros;
  ResamplerPtr m_resampler;
  FramePtr m_frame;
  AVChannelLayout m_inLayout{};
  int m_inRate = 0;
  int m_inFormat = -1;
  std::vector<std::uint8_t> m_converted;
  bool m_onGrid = false;
};

}  // namespace kelvaro::import
