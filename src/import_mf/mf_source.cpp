// MfSource (mf_source.h): one source reader over the file for the picture
// and the sound, each stream read at its own pace (the reader keeps the
// samples of the other), as the FFmpeg source reads its one demuxer; then
// the frames' timeline that both share (import/frame_timeline.h).
#include "import_mf/mf_source.h"

#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "import/frame_timeline.h"
#include "import_mf/container_streams.h"
#include "import_mf/sound_blocks.h"
#include "import_mf/yuv_mirror.h"
#include "import_mf/yuv_picture.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import_mf {

using import::ImportCancelled;
using import::ImportError;

namespace {

// A COM interface pointer that releases what it holds.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() { reset(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Com(Com&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    if (this != &other) {
      reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  T* get() const { return m_p; }
  // Another holder of the same object.
  Com share() const {
    Com other;
    if (m_p) m_p->AddRef();
    other.m_p = m_p;
    return other;
  }
  T* operator->() const { return m_p; }
  T** put() {
    reset();
    return &m_p;
  }
  explicit operator bool() const { return m_p != nullptr; }
  void reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

std::u16string hresultText(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return asciiToUtf16(text);
}

void checkMemory(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
}

// COM and Media Foundation for this thread, for as long as a source lives.
class MediaFoundation {
 public:
  MediaFoundation() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_com = SUCCEEDED(com);  // a thread already in another apartment keeps it
    const HRESULT mf = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
    if (FAILED(mf)) {
      if (m_com) CoUninitialize();
      throw ImportError(u"Media Foundation cannot be started on this Windows (error " + hresultText(mf) + u")");
    }
  }
  ~MediaFoundation() {
    MFShutdown();
    if (m_com) CoUninitialize();
  }
  MediaFoundation(const MediaFoundation&) = delete;
  MediaFoundation& operator=(const MediaFoundation&) = delete;

 private:
  bool m_com = false;
};

std::optional<UINT32> uint32Of(IMFAttributes* a, const GUID& key) {
  UINT32 v = 0;
  if (a && SUCCEEDED(a->GetUINT32(key, &v))) return v;
  return std::nullopt;
}

// A pair of 32-bit numbers packed in one attribute (MF_MT_FRAME_SIZE, MF_MT_FRAME_RATE, ...).
std::optional<std::pair<UINT32, UINT32>> pairOf(IMFAttributes* a, const GUID& key) {
  UINT64 v = 0;
  if (a && SUCCEEDED(a->GetUINT64(key, &v))) return std::pair{static_cast<UINT32>(v >> 32), static_cast<UINT32>(v)};
  return std::nullopt;
}

// The format of a Media Foundation subtype, for a message: video subtypes
// carry a four-character code, sound subtypes a WAVE format tag.
std::u16string subtypeName(const GUID& subtype, StreamKind kind) {
  if (kind == StreamKind::kSound && subtype.Data1 <= 0xFFFF) {
    return soundFormatName(static_cast<std::uint16_t>(subtype.Data1));
  }
  return videoFormatName(static_cast<std::uint32_t>(subtype.Data1));
}

struct Picture {
  std::vector<std::uint8_t> bytes;
  YuvLayout layout = YuvLayout::kNv12;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::size_t planeRows = 0;
  bool interlaced = false;
  bool topFieldFirst = true;
  std::int64_t time = 0;      // ticks
  std::int64_t duration = 0;  // ticks, 0 when not stated
};

}  // namespace

struct MfSource::Impl final : import::DecodedPictures, import::SoundFeed {
  std::u16string path;
  std::wstring url;
  import::NoteSink notes;
  const std::atomic<bool>* cancel = nullptr;
  import::ImportFacts facts;
  FrameSourceFacts sourceFacts;
  std::optional<MediaFoundation> mediaFoundation;
  ContainerStreams listed;

  Com<IMFSourceReader> video;
  Com<IMFSourceReader> audio;

  // the picture's output type
  YuvLayout layout = YuvLayout::kNv12;
  int frameWidth = 0;  // decoded, padding included
  int frameHeight = 0;
  int shownWidth = 0;  // the visible part, from the top-left corner
  int shownHeight = 0;
  std::size_t stride = 0;
  bool fullRange = false;
  YuvMatrix matrix = YuvMatrix::kBt601;
  import::AspectRatio pixelAspect{1, 1};
  int quarterTurns = 0;
  bool mirrored = false;  // left and right swapped, before the turns
  bool typeInterlaced = false;
  bool typeBottomFirst = false;
  bool containerInterlaced = false;
  // the reader makes a whole picture of each field of an interlaced video,
  // at twice its rate (wine's GStreamer does): two are woven into one
  bool fieldPictures = false;
  Picture secondField;
  std::int64_t fallbackDuration = 0;  // ticks of one frame of the stated rate
  std::unique_ptr<PicturePlacer> placer;

  std::int64_t origin = 0;  // ticks: the timeline's start
  bool millisecondTimes = false;  // the pictures' times are whole milliseconds, a frame is not
  Picture before;  // the picture shown before current, for the deinterlacer
  Picture current;
  Picture ahead;
  bool haveBefore = false;
  bool haveCurrent = false;
  bool videoEnded = false;
  HRESULT videoError = S_OK;
  bool deinterlaceDecided = false;
  bool deinterlace = false;

  // the sound
  std::uint32_t inRate = 0;
  int inChannels = 0;
  bool inFloat = true;
  std::optional<SoundBlocks> soundBlocks;
  std::vector<float> samples;

  std::unique_ptr<import::FrameTimeline> frames;

  void checkCancel() const {
    if (cancel && cancel->load()) throw ImportCancelled();
  }

  std::u16string formatOf(StreamKind kind, const GUID* subtype) const {
    if (const ListedStream* s = listed.first(kind)) return s->format;
    return subtype ? subtypeName(*subtype, kind) : u"?";
  }
  [[noreturn]] void noDecoder(StreamKind kind, const GUID* subtype) const {
    const std::u16string format = formatOf(kind, subtype);
    throw ImportError(path + u" has " + format + u" " + kindName(kind) + u", and this Windows has no " + format +
                      u" decoder");
  }

  Com<IMFSourceReader> openReader();
  bool nextSample(IMFSourceReader* reader, DWORD stream, Com<IMFSample>& sample, LONGLONG& time, DWORD& flags,
                  HRESULT* error);
  void plan(const import::ImportSettings& settings);
  void setUpVideo();
  void setUpSound();
  std::int64_t lengthTicks();
  bool readPictureOf(IMFSourceReader* reader, Picture& picture, HRESULT& error);
  bool readPicture(Picture& picture);
  void readOutputType();
  std::int64_t slotOf(std::int64_t ticks) const {
    // sample times are whole ticks: one counts as up to half a tick earlier
    // than it reads, so a picture at 333333 belongs to the slot at 1/30 s;
    // times a container keeps in whole milliseconds, up to half of one (a
    // 30 fps picture at 67 ms is the one of 66.67 ms), as on Linux
    if (millisecondTimes) {
      return import::slotAt(ticks - origin - kTicksPerSecond / 2000, 1, kTicksPerSecond, false, facts.frameRate);
    }
    return import::slotAt(ticks - origin, 1, kTicksPerSecond, true, facts.frameRate);
  }

  // DecodedPictures
  std::optional<import::PictureSlots> readAhead() override;
  void promote() override {
    std::swap(before, current);
    haveBefore = haveCurrent;
    std::swap(current, ahead);
    haveCurrent = true;
  }
  void convertCurrent(std::span<std::uint8_t> file, bool hasAhead) override;
  std::u16string readErrorSuffix() const override {
    return videoError == S_OK ? u"" : u" (Media Foundation error " + hresultText(videoError) + u")";
  }

  // SoundFeed
  bool pull(import::SoundTimeline& timeline) override;
  void finish(import::SoundTimeline& timeline) override { soundBlocks->finish(timeline); }
};

Com<IMFSourceReader> MfSource::Impl::openReader() {
  Com<IMFAttributes> attributes;
  checkMemory(MFCreateAttributes(attributes.put(), 1));
  // the reader may put a converter behind the decoder to give NV12
  if (attributes) attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
  Com<IMFSourceReader> reader;
  const HRESULT hr = MFCreateSourceReaderFromURL(url.c_str(), attributes.get(), reader.put());
  checkMemory(hr);
  if (FAILED(hr)) {
    if (listed.streams.empty()) {
      throw ImportError(path + u" is not a video file Media Foundation can read (error " + hresultText(hr) + u")");
    }
    std::u16string what;
    for (const ListedStream& s : listed.streams) {
      what += (what.empty() ? u"" : u" and ") + s.format + u" " + kindName(s.kind);
    }
    throw ImportError(path + u" has " + what + u", and this Windows cannot decode " +
                      (listed.streams.size() == 1 ? u"it" : u"them") + u" (Media Foundation error " + hresultText(hr) +
                      u")");
  }
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  return reader;
}

// The next sample of stream, passing over gaps (stream ticks); false at the
// end of the stream, or when the read failed (*error says why, where given).
bool MfSource::Impl::nextSample(IMFSourceReader* reader, DWORD stream, Com<IMFSample>& sample, LONGLONG& time,
                                DWORD& flags, HRESULT* error) {
  for (;;) {
    checkCancel();
    DWORD index = 0;
    flags = 0;
    const HRESULT hr = reader->ReadSample(stream, 0, &index, &flags, &time, sample.put());
    checkMemory(hr);
    if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR)) {
      if (error) *error = FAILED(hr) ? hr : E_FAIL;
      return false;
    }
    if (sample) return true;
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return false;
  }
}

void MfSource::Impl::readOutputType() {
  Com<IMFMediaType> type;
  if (FAILED(video->GetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), type.put()))) {
    throw ImportError(path + u": its pictures' format cannot be read");
  }
  GUID subtype{};
  type->GetGUID(MF_MT_SUBTYPE, &subtype);
  layout = subtype == MFVideoFormat_I420 || subtype == MFVideoFormat_IYUV ? YuvLayout::kI420
           : subtype == MFVideoFormat_YUY2                                ? YuvLayout::kYuy2
                                                                          : YuvLayout::kNv12;
  const auto size = pairOf(type.get(), MF_MT_FRAME_SIZE);
  if (!size || size->first == 0 || size->second == 0 || size->first > 16384 || size->second > 16384) {
    throw ImportError(path + u": its pictures' size cannot be read");
  }
  frameWidth = static_cast<int>(size->first);
  frameHeight = static_cast<int>(size->second);
  shownWidth = frameWidth;
  shownHeight = frameHeight;
  // the visible part where the decoder pads its pictures (1080 rows in 1088)
  MFVideoArea area{};
  UINT32 got = 0;
  if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof area, &got)) &&
      got == sizeof area && area.OffsetX.value == 0 && area.OffsetY.value == 0 && area.Area.cx > 0 &&
      area.Area.cy > 0 && area.Area.cx <= frameWidth && area.Area.cy <= frameHeight) {
    shownWidth = static_cast<int>(area.Area.cx);
    shownHeight = static_cast<int>(area.Area.cy);
  }
  const std::size_t minimum = static_cast<std::size_t>(frameWidth) * (layout == YuvLayout::kYuy2 ? 2 : 1);
  const std::optional<UINT32> defaultStride = uint32Of(type.get(), MF_MT_DEFAULT_STRIDE);
  const auto signedStride = defaultStride ? static_cast<std::int32_t>(*defaultStride) : 0;
  stride = signedStride > 0 && static_cast<std::size_t>(signedStride) >= minimum
               ? static_cast<std::size_t>(signedStride)
               : minimum;
  if (const auto range = uint32Of(type.get(), MF_MT_VIDEO_NOMINAL_RANGE)) {
    if (*range == MFNominalRange_0_255) fullRange = true;
    if (*range == MFNominalRange_16_235) fullRange = false;
  }
  if (const auto m = uint32Of(type.get(), MF_MT_YUV_MATRIX)) {
    matrix = *m == MFVideoTransferMatrix_BT709 ? YuvMatrix::kBt709 : YuvMatrix::kBt601;
  }
  if (const auto par = pairOf(type.get(), MF_MT_PIXEL_ASPECT_RATIO);
      par && par->first > 0 && par->second > 0 && par->first != par->second) {
    pixelAspect = import::AspectRatio{static_cast<int>(std::min<UINT32>(par->first, 1u << 30)),
                                      static_cast<int>(std::min<UINT32>(par->second, 1u << 30))};
  }
  if (const auto mode = uint32Of(type.get(), MF_MT_INTERLACE_MODE)) {
    typeInterlaced =
        *mode == MFVideoInterlace_FieldInterleavedUpperFirst || *mode == MFVideoInterlace_FieldInterleavedLowerFirst;
    typeBottomFirst = *mode == MFVideoInterlace_FieldInterleavedLowerFirst;
  }
}

void MfSource::Impl::setUpVideo() {
  video = openReader();
  const auto stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
  Com<IMFMediaType> native;
  if (FAILED(video->GetNativeMediaType(stream, 0, native.put()))) {
    if (listed.first(StreamKind::kVideo)) noDecoder(StreamKind::kVideo, nullptr);
    throw ImportError(path + u" has no video stream");
  }
  video->SetStreamSelection(stream, TRUE);
  GUID nativeSubtype{};
  native->GetGUID(MF_MT_SUBTYPE, &nativeSubtype);
  // RGB32 is not asked for: wine's decoders refuse it in every mode
  // (MF_E_TOPO_CODEC_NOT_FOUND), and the conversion here is exact enough.
  bool set = false;
  for (const GUID* subtype : {&MFVideoFormat_NV12, &MFVideoFormat_I420, &MFVideoFormat_YUY2}) {
    Com<IMFMediaType> wanted;
    checkMemory(MFCreateMediaType(wanted.put()));
    wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    wanted->SetGUID(MF_MT_SUBTYPE, *subtype);
    if (SUCCEEDED(video->SetCurrentMediaType(stream, nullptr, wanted.get()))) {
      set = true;
      break;
    }
  }
  if (!set) noDecoder(StreamKind::kVideo, &nativeSubtype);
  // What the source states of the picture, before the decoder's output type
  // (which may not repeat it) and the container's (where neither says).
  const ListedStream* listedVideo = listed.first(StreamKind::kVideo);
  const bool mjpeg = (listedVideo && listedVideo->format == u"MJPEG") || nativeSubtype == MFVideoFormat_MJPG;
  fullRange = mjpeg;  // JPEG pictures use the full 0-255 range
  readOutputType();
  if (const auto range = uint32Of(native.get(), MF_MT_VIDEO_NOMINAL_RANGE); range && *range == MFNominalRange_0_255) {
    fullRange = true;
  }
  if (const auto par = pairOf(native.get(), MF_MT_PIXEL_ASPECT_RATIO);
      par && par->first > 0 && par->second > 0 && pixelAspect.num == pixelAspect.den) {
    pixelAspect = import::AspectRatio{static_cast<int>(std::min<UINT32>(par->first, 1u << 30)),
                                      static_cast<int>(std::min<UINT32>(par->second, 1u << 30))};
  }
  if (listedVideo && listedVideo->pixelAspect && pixelAspect.num == pixelAspect.den) {
    pixelAspect = *listedVideo->pixelAspect;
  }
  if (const auto mode = uint32Of(native.get(), MF_MT_INTERLACE_MODE)) {
    typeInterlaced = typeInterlaced || *mode == MFVideoInterlace_FieldInterleavedUpperFirst ||
                     *mode == MFVideoInterlace_FieldInterleavedLowerFirst;
    typeBottomFirst = typeBottomFirst || *mode == MFVideoInterlace_FieldInterleavedLowerFirst;
  }
  containerInterlaced = listedVideo && listedVideo->interlaced.value_or(false);
  if (containerInterlaced && !typeInterlaced && listedVideo->bottomFieldFirst) {
    typeBottomFirst = *listedVideo->bottomFieldFirst;
  }
  // MF_MT_VIDEO_ROTATION: degrees counter-clockwise that the stored picture
  // is turned; it is shown turned back, clockwise. The container's track
  // matrix where Media Foundation states no turn, or where it mirrors.
  const std::optional<UINT32> rotation = uint32Of(native.get(), MF_MT_VIDEO_ROTATION);
  quarterTurns = rotation ? static_cast<int>((*rotation / 90) % 4) : 0;
  if (quarterTurns == 0 && listedVideo) quarterTurns = listedVideo->quarterTurns;
  // A matrix that mirrors says the whole of it (Media Foundation's rotation
  // has no mirror): mirrored, then turned as the matrix says, as on Linux.
  if (listedVideo && listedVideo->mirrored) {
    mirrored = true;
    quarterTurns = listedVideo->quarterTurns;
  }
}

void MfSource::Impl::setUpSound() {
  const ListedStream* listedSound = listed.first(StreamKind::kSound);
  // the picture's reader gives the sound too: the file is opened once, and
  // the reader keeps each stream's samples until they are asked for
  audio = video.share();
  const auto stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
  Com<IMFMediaType> native;
  if (FAILED(audio->GetNativeMediaType(stream, 0, native.put()))) {
    // an absent decoder may leave the stream out without a word: the
    // container says whether there was one
    if (listedSound) noDecoder(StreamKind::kSound, nullptr);
    audio.reset();
    return;
  }
  audio->SetStreamSelection(stream, TRUE);
  GUID nativeSubtype{};
  native->GetGUID(MF_MT_SUBTYPE, &nativeSubtype);
  bool set = false;
  for (const bool asFloat : {true, false}) {
    Com<IMFMediaType> wanted;
    checkMemory(MFCreateMediaType(wanted.put()));
    wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    wanted->SetGUID(MF_MT_SUBTYPE, asFloat ? MFAudioFormat_Float : MFAudioFormat_PCM);
    wanted->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, asFloat ? 32 : 16);
    if (SUCCEEDED(audio->SetCurrentMediaType(stream, nullptr, wanted.get()))) {
      set = true;
      break;
    }
  }
  if (!set) noDecoder(StreamKind::kSound, &nativeSubtype);
  Com<IMFMediaType> type;
  if (FAILED(audio->GetCurrentMediaType(stream, type.put()))) noDecoder(StreamKind::kSound, &nativeSubtype);
  GUID subtype{};
  type->GetGUID(MF_MT_SUBTYPE, &subtype);
  inFloat = subtype == MFAudioFormat_Float;
  const UINT32 bits = uint32Of(type.get(), MF_MT_AUDIO_BITS_PER_SAMPLE).value_or(inFloat ? 32 : 16);
  inRate = uint32Of(type.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND).value_or(0);
  inChannels = static_cast<int>(uint32Of(type.get(), MF_MT_AUDIO_NUM_CHANNELS).value_or(0));
  if (inRate == 0 || inChannels <= 0 || inChannels > 64 || (inFloat ? bits != 32 : bits != 16)) {
    noDecoder(StreamKind::kSound, &nativeSubtype);
  }
}

// Where the picture ends: as the container states it for the video stream;
// else the presentation's length where there is no sound to outlast the
// picture; else the end of the last picture, its samples read to the end
// (compressed, where the decoder is Windows' own: no decoding).
std::int64_t MfSource::Impl::lengthTicks() {
  if (const ListedStream* v = listed.first(StreamKind::kVideo); v && v->endMicros && *v->endMicros > 0) {
    return *v->endMicros * 10;
  }
  PROPVARIANT value;
  PropVariantInit(&value);
  const HRESULT hr =
      video->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &value);
  std::int64_t ticks = 0;
  if (SUCCEEDED(hr) && value.vt == VT_UI8) {
    ticks =
        static_cast<std::int64_t>(std::min<ULONGLONG>(value.uhVal.QuadPart, std::numeric_limits<std::int64_t>::max()));
  }
  PropVariantClear(&value);
  if (ticks > 0 && !audio) return ticks;
  Com<IMFSourceReader> scan = openReader();
  const auto stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
  scan->SetStreamSelection(stream, TRUE);
  std::int64_t end = 0;
  Com<IMFSample> sample;
  LONGLONG time = 0;
  DWORD flags = 0;
  while (nextSample(scan.get(), stream, sample, time, flags, nullptr)) {
    LONGLONG duration = 0;
    if (FAILED(sample->GetSampleDuration(&duration)) || duration <= 0) duration = fallbackDuration;
    end = std::max<std::int64_t>(end, time + duration);
  }
  return end > 0 ? end : ticks;
}

void MfSource::Impl::plan(const import::ImportSettings& settings) {
  try {
    // the platform's words for a file that is not there, or not readable
    listed = listContainerStreams(path);
  } catch (const Failure& failure) {
    throw ImportError(failure.text());
  }
  mediaFoundation.emplace();
  setUpVideo();
  setUpSound();

  import::SourceOutline outline;
  Com<IMFMediaType> native;
  if (SUCCEEDED(video->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0, native.put()))) {
    if (const auto rate = pairOf(native.get(), MF_MT_FRAME_RATE); rate && rate->first > 0 && rate->second > 0) {
      outline.rateNum = rate->first;
      outline.rateDen = rate->second;
    }
  }
  // an interlaced video whose pictures come at twice the rate the container
  // states for it: each is one field made whole, and the rate is the fields'
  const ListedStream* listedVideo = listed.first(StreamKind::kVideo);
  if (containerInterlaced && !typeInterlaced && listedVideo->frameNanos && outline.rateNum > 0) {
    const double perFrame = static_cast<double>(outline.rateNum) / static_cast<double>(outline.rateDen) *
                            static_cast<double>(*listedVideo->frameNanos) / 1e9;
    if (std::fabs(perFrame - 2) < 0.01) {
      fieldPictures = true;
      outline.rateDen *= 2;
    }
  }
  // Matroska keeps times in milliseconds (its usual scale): at a rate
  // whose frame is no whole number of them, they are rounded
  millisecondTimes = listed.container == u"Matroska" && outline.rateNum > 0 &&
                     1000 * outline.rateDen % outline.rateNum != 0;
  fallbackDuration = import::unstatedPictureTicks(outline.rateNum, outline.rateDen,
                                                  import::plannedFrameRate(settings, outline), 1, kTicksPerSecond);
  outline.lengthMicros = lengthTicks() / 10;
  outline.soundChannels = audio ? inChannels : 0;
  facts = import::planImport(path, settings, outline, notes);
  sourceFacts = import::frameSourceFactsOf(facts);
  frames = std::make_unique<import::FrameTimeline>(path, facts, notes, cancel);
  placer = std::make_unique<PicturePlacer>(facts.bitmap, settings.fit, quarterTurns);

  origin = settings.startMicros * 10;
  if (audio) soundBlocks.emplace(inRate, inChannels, facts.sampleRate, facts.channels, facts.bitsPerSample, origin);
  if (settings.startMicros > 0) {
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = origin;
    // a file that cannot seek is read from its start; what comes before
    // the start is passed over all the same
    // the deinterlacer takes the picture before the first one shown, as the
    // Linux import's has it from the decoder: two pictures earlier (the
    // sound, from the same reader, is placed by its times: what comes
    // before the start is dropped)
    if ((containerInterlaced || typeInterlaced) && outline.rateNum > 0) {
      const std::int64_t frameTicks = kTicksPerSecond * outline.rateDen / outline.rateNum;
      position.hVal.QuadPart = std::max<std::int64_t>(0, origin - 2 * frameTicks);
    }
    video->SetCurrentPosition(GUID_NULL, position);
  }
}

// The next picture of reader; false at the end of the stream, or when the
// read failed (error says why).
bool MfSource::Impl::readPictureOf(IMFSourceReader* reader, Picture& picture, HRESULT& error) {
  Com<IMFSample> sample;
  LONGLONG time = 0;
  DWORD flags = 0;
  while (nextSample(reader, static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), sample, time, flags, &error)) {
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED && reader == video.get()) readOutputType();
    Com<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.put()))) continue;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) continue;
    picture.layout = layout;
    picture.width = shownWidth;
    picture.height = shownHeight;
    picture.planeRows = static_cast<std::size_t>(frameHeight);
    picture.stride = stride;
    // a buffer of another stride than the type says: its length tells
    if (yuvPictureBytes(layout, picture.stride, picture.planeRows, picture.height) > length &&
        layout == YuvLayout::kNv12) {
      picture.stride = length / (picture.planeRows + (picture.planeRows + 1) / 2);
    }
    const std::size_t needed = yuvPictureBytes(layout, picture.stride, picture.planeRows, picture.height);
    const bool whole = needed > 0 && needed <= length &&
                       picture.stride >= static_cast<std::size_t>(shownWidth) * (layout == YuvLayout::kYuy2 ? 2 : 1);
    if (whole) picture.bytes.assign(data, data + needed);
    buffer->Unlock();
    if (!whole) continue;  // a damaged picture is passed over
    if (mirrored) {
      mirrorYuvColumns(layout, picture.stride, picture.planeRows, picture.width, picture.height, picture.bytes);
    }
    picture.time = time;
    LONGLONG duration = 0;
    picture.duration = SUCCEEDED(sample->GetSampleDuration(&duration)) && duration > 0 ? duration : 0;
    const std::optional<UINT32> interlaced = uint32Of(sample.get(), MFSampleExtension_Interlaced);
    const std::optional<UINT32> bottomFirst = uint32Of(sample.get(), MFSampleExtension_BottomFieldFirst);
    picture.interlaced = interlaced.value_or(0) != 0 || typeInterlaced || containerInterlaced;
    picture.topFieldFirst = !(bottomFirst ? *bottomFirst != 0 : typeBottomFirst);
    return true;
  }
  return false;
}

bool MfSource::Impl::readPicture(Picture& picture) {
  if (videoEnded || !readPictureOf(video.get(), picture, videoError)) return false;
  // the second field's rows from the picture made of it (a last field
  // alone stays as it was made)
  if (fieldPictures && readPictureOf(video.get(), secondField, videoError) &&
      secondField.bytes.size() == picture.bytes.size() && secondField.stride == picture.stride &&
      secondField.planeRows == picture.planeRows && secondField.height == picture.height) {
    weaveSecondField(picture.layout, picture.stride, picture.planeRows, picture.height, picture.topFieldFirst,
                     picture.bytes, secondField.bytes);
    if (picture.duration > 0 && secondField.duration > 0) picture.duration += secondField.duration;
  }
  return true;
}

std::optional<import::PictureSlots> MfSource::Impl::readAhead() {
  if (!readPicture(ahead)) {
    videoEnded = true;
    return std::nullopt;
  }
  const std::int64_t duration = ahead.duration > 0 ? ahead.duration : fallbackDuration;
  return import::PictureSlots{slotOf(ahead.time), slotOf(ahead.time + duration)};
}

void MfSource::Impl::convertCurrent(std::span<std::uint8_t> file, bool hasAhead) {
  if (!deinterlaceDecided) {
    // the first picture says, as the FFmpeg source decides
    deinterlaceDecided = true;
    deinterlace = current.interlaced;
  }
  const auto yuv = [this](const Picture& picture) {
    YuvPicture p;
    p.layout = picture.layout;
    p.width = picture.width;
    p.height = picture.height;
    p.stride = picture.stride;
    p.planeRows = picture.planeRows;
    p.bytes = picture.bytes;
    p.fullRange = fullRange;
    p.matrix = matrix;
    return p;
  };
  const YuvPicture shown = yuv(current);
  const YuvPicture previous = yuv(before);
  const YuvPicture following = yuv(ahead);
  placer->place(shown, pixelAspect, deinterlace, current.topFieldFirst, file, haveBefore ? &previous : nullptr,
                hasAhead ? &following : nullptr);
}

// ---------------------------------------------------------------------------
// The sound

bool MfSource::Impl::pull(import::SoundTimeline& timeline) {
  Com<IMFSample> sample;
  LONGLONG time = 0;
  DWORD flags = 0;
  while (
      nextSample(audio.get(), static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), sample, time, flags, nullptr)) {
    Com<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.put()))) continue;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) continue;
    const std::size_t bytesPerFrame = static_cast<std::size_t>(inChannels) * (inFloat ? 4 : 2);
    const std::size_t count = length / bytesPerFrame * static_cast<std::size_t>(inChannels);
    samples.resize(count);
    if (inFloat) {
      std::memcpy(samples.data(), data, count * sizeof(float));
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
        samples[i] = static_cast<float>(v) / 32768.0f;
      }
    }
    buffer->Unlock();
    soundBlocks->add(timeline, samples, time);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

MfSource::MfSource(const std::u16string& path, const import::ImportSettings& settings, import::NoteSink notes,
                   const std::atomic<bool>* cancel)
    : m(std::make_unique<Impl>()) {
  m->path = path;
  const NativePath native = toNativePath(path);
  // Media Foundation wants a whole path
  std::wstring full(32768, L'\0');
  const DWORD n = GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  m->url = n > 0 && n < full.size() ? full.substr(0, n) : native;
  m->notes = std::move(notes);
  m->cancel = cancel;
  m->plan(settings);
}

MfSource::~MfSource() {
  // the readers go before Media Foundation shuts down
  if (m) {
    m->video.reset();
    m->audio.reset();
  }
}

const import::ImportFacts& MfSource::importFacts() const { return m->facts; }

const FrameSourceFacts& MfSource::facts() const { return m->sourceFacts; }

std::int32_t MfSource::framesDone() const { return m->frames->framesDone(); }

bool MfSource::deinterlacing() const { return m->deinterlace; }

FrameStep MfSource::next(FrameSlot& slot) {
  return m->frames->next(slot, *m, m->audio ? static_cast<import::SoundFeed*>(m.get()) : nullptr);
}

}  // namespace kelvaro::import_mf

namespace kelvaro::import {

std::unique_ptr<ImportSource> openImportSource(const std::u16string& path, const ImportSettings& settings,
                                               NoteSink notes, const std::atomic<bool>* cancel) {
  return std::make_unique<import_mf::MfSource>(path, settings, std::move(notes), cancel);
}

// Media Foundation keeps no log of its own to route.
void routeDecoderLog(bool, std::function<void(const std::string&)>) {}

}  // namespace kelvaro::import
