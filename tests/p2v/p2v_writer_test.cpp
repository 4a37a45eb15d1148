#include "p2v/p2v_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "p2v/frame_loop.h"
#include "p2v/p2v_format.h"
#include "platform/byte_vector_sink.h"
#include "platform/failure.h"

namespace kelvaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

P2vLayout layoutOf(std::int32_t frames, std::int32_t videoSectors, std::int32_t audioSectors) {
  P2vLayout layout;
  layout.frameCount = frames;
  layout.videoSectorsPerFrame = videoSectors;
  layout.audioSectorsPerFrame = audioSectors;
  return layout;
}

P2vHeader headerMarked() {
  P2vHeader header{};
  for (std::size_t k = 0; k < header.size(); ++k) header[k] = static_cast<std::uint8_t>(k * 7 + 1);
  return header;
}

// Bytes that tell frame and position apart (never zero, so padding shows).
Bytes marked(std::size_t n, int frame, std::uint8_t salt) {
  Bytes b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>(1 + (k + static_cast<std::size_t>(frame) * 31 + salt) % 250);
  return b;
}

// One record as a source hands it over: video and audio at the start of
// their areas, filled in place, the rest left to the writer's padding.
void writeFrame(P2vWriter& writer, const Bytes& video, const Bytes& audio) {
  FrameSlot slot = writer.beginFrame();
  ASSERT_LE(video.size(), slot.video.size());
  ASSERT_LE(audio.size(), slot.audio.size());
  std::copy(video.begin(), video.end(), slot.video.begin());
  std::copy(audio.begin(), audio.end(), slot.audio.begin());
  slot.videoBytes = video.size();
  slot.audioBytes = audio.size();
  writer.commitFrame(slot);
}

// The file the writer must produce, built the plain way: each area's data,
// then zero bytes up to its whole sectors.
Bytes expectedFile(const P2vLayout& layout, const std::vector<Bytes>& video, const std::vector<Bytes>& audio) {
  const P2vHeader header = headerMarked();
  Bytes file(header.begin(), header.end());
  for (std::size_t f = 0; f < video.size(); ++f) {
    Bytes area = video[f];
    area.resize(static_cast<std::size_t>(layout.videoSectorsPerFrame) * p2v::kSectorSize, 0);
    file.insert(file.end(), area.begin(), area.end());
    area = audio[f];
    area.resize(static_cast<std::size_t>(layout.audioSectorsPerFrame) * p2v::kSectorSize, 0);
    file.insert(file.end(), area.begin(), area.end());
  }
  return file;
}

// A sink that keeps the bytes and the largest single write.
class MeasuringSink final : public ByteSink {
 public:
  void write(const std::uint8_t* data, std::size_t n) override {
    bytes.insert(bytes.end(), data, data + n);
    largestWrite = std::max(largestWrite, n);
  }
  Bytes bytes;
  std::size_t largestWrite = 0;
};

struct Case {
  std::string_view name;
  std::int32_t frames;
  std::int32_t videoSectors;
  std::int32_t audioSectors;
  std::size_t videoBytes;  // data in each video area
  std::size_t audioBytes;
  std::size_t bufferBytes;
  bool writerThread;
};

const Case kCases[] = {
    // The padding: an exact multiple of a sector, one byte over, one under.
    {"ExactSectors", 3, 2, 1, 1024, 512, 8 << 20, true},
    {"OneByteOver", 3, 3, 1, 1025, 511, 8 << 20, true},
    {"OneByteUnder", 3, 2, 1, 1023, 1, 8 << 20, false},
    // Empty areas write nothing: a frame rate above the sample rate.
    {"NoAudioArea", 4, 2, 0, 1000, 0, 8 << 20, true},
    {"NoVideoArea", 2, 0, 1, 0, 100, 8 << 20, true},
    {"HeaderOnly", 0, 2, 1, 0, 0, 8 << 20, true},
    // Buffers smaller than the file: many hand-overs, with and without the thread.
    {"BufferOfTwoRecords", 25, 2, 1, 700, 300, 3 * 512 * 2, true},
    {"BufferOfTwoRecordsNoThread", 25, 2, 1, 700, 300, 3 * 512 * 2, false},
    {"BufferNotAWholeRecordCount", 40, 3, 2, 1500, 1000, 4000, true},
    // A buffer asked smaller than one record still holds one.
    {"BufferBelowOneRecord", 9, 4, 1, 2000, 400, 100, true},
    {"BufferBelowOneRecordNoThread", 9, 4, 1, 2000, 400, 100, false},
};

class P2vWriterCases : public ::testing::TestWithParam<Case> {};

TEST_P(P2vWriterCases, WritesTheHeaderAndPaddedRecordsInOrder) {
  const Case& c = GetParam();
  const P2vLayout layout = layoutOf(c.frames, c.videoSectors, c.audioSectors);
  std::vector<Bytes> video;
  std::vector<Bytes> audio;
  for (int f = 0; f < c.frames; ++f) {
    video.push_back(marked(c.videoBytes, f, 3));
    audio.push_back(marked(c.audioBytes, f, 101));
  }

  MeasuringSink sink;
  {
    P2vWriter writer(sink, layout, P2vWriterOptions{c.bufferBytes, c.writerThread});
    writer.writeHeader(headerMarked());
    for (int f = 0; f < c.frames; ++f) {
      writeFrame(writer, video[static_cast<std::size_t>(f)], audio[static_cast<std::size_t>(f)]);
    }
    writer.finish();
    EXPECT_EQ(writer.bytesTaken(), layout.fileSize());
  }
  EXPECT_EQ(sink.bytes, expectedFile(layout, video, audio));
  // Memory stays bounded: no write is larger than the buffer (or one record
  // plus the header when that is larger) nor than the whole file.
  const auto record = static_cast<std::size_t>(layout.frameRecordSize());
  EXPECT_LE(sink.largestWrite, std::max({c.bufferBytes, record, p2v::kHeaderSize}));
  EXPECT_LE(sink.largestWrite, layout.fileSize());
}

TEST_P(P2vWriterCases, FillsRecordsInPlaceAndZeroesWhatTheSourceLeft) {
  const Case& c = GetParam();
  const P2vLayout layout = layoutOf(c.frames, c.videoSectors, c.audioSectors);
  std::vector<Bytes> video;
  std::vector<Bytes> audio;
  ByteVectorSink sink;
  P2vWriter writer(sink, layout, P2vWriterOptions{c.bufferBytes, c.writerThread});
  writer.writeHeader(headerMarked());
  for (int f = 0; f < c.frames; ++f) {
    video.push_back(marked(c.videoBytes, f, 9));
    audio.push_back(marked(c.audioBytes, f, 77));
    FrameSlot slot = writer.beginFrame();
    ASSERT_EQ(slot.video.size(), writer.videoAreaBytes());
    ASSERT_EQ(slot.audio.size(), writer.audioAreaBytes());
    // A source may scribble over the whole slot; only its stated bytes count.
    std::fill(slot.video.begin(), slot.video.end(), std::uint8_t{0xEE});
    std::fill(slot.audio.begin(), slot.audio.end(), std::uint8_t{0xDD});
    std::copy(video.back().begin(), video.back().end(), slot.video.begin());
    std::copy(audio.back().begin(), audio.back().end(), slot.audio.begin());
    slot.videoBytes = c.videoBytes;
    slot.audioBytes = c.audioBytes;
    writer.commitFrame(slot);
  }
  writer.finish();
  EXPECT_EQ(sink.bytes(), expectedFile(layout, video, audio));
}

INSTANTIATE_TEST_SUITE_P(Layouts, P2vWriterCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(P2vWriter, TheHeaderGoesAtOnceAndRecordsThatFitOneBufferInOneWrite) {
  const P2vLayout layout = layoutOf(10, 2, 1);
  ByteVectorSink sink;
  P2vWriter writer(sink, layout);
  writer.writeHeader(headerMarked());
  EXPECT_EQ(sink.bytes().size(), p2v::kHeaderSize) << "an output that takes nothing fails before the first frame";
  for (int f = 0; f < 10; ++f) writeFrame(writer, marked(600, f, 1), marked(300, f, 2));
  EXPECT_EQ(sink.bytes().size(), p2v::kHeaderSize) << "records are gathered, not written one by one";
  writer.finish();
  EXPECT_EQ(sink.writeCalls(), 2u);
  EXPECT_EQ(sink.bytes().size(), layout.fileSize());
}

TEST(P2vWriter, FlushHandsEverythingTakenToTheSink) {
  const P2vLayout layout = layoutOf(30, 1, 1);
  for (const bool thread : {true, false}) {
    SCOPED_TRACE(thread ? "writer thread" : "no thread");
    ByteVectorSink sink;
    P2vWriter writer(sink, layout, P2vWriterOptions{2048, thread});
    writer.writeHeader(headerMarked());
    for (int f = 0; f < 7; ++f) writeFrame(writer, marked(512, f, 1), marked(512, f, 2));
    writer.flush();
    EXPECT_EQ(sink.bytes().size(), 512u + 7u * 1024u);
  }
}

// --- Error paths -----------------------------------------------------------

// A sink that refuses every write once limit bytes are stored (a full disk).
class FullSink final : public ByteSink {
 public:
  explicit FullSink(std::size_t limit) : m_limit(limit) {}
  void write(const std::uint8_t* data, std::size_t n) override {
    if (stored.size() + n > m_limit) throw Failure::file(FileCause::kDiskFull, u"out.p2v");
    stored.insert(stored.end(), data, data + n);
  }
  Bytes stored;

 private:
  std::size_t m_limit;
};

TEST(P2vWriter, TheSinksFailureReachesTheCaller) {
  const P2vLayout layout = layoutOf(100, 2, 1);
  for (const bool thread : {true, false}) {
    SCOPED_TRACE(thread ? "writer thread" : "no thread");
    FullSink sink(20000);
    P2vWriter writer(sink, layout, P2vWriterOptions{4096, thread});
    bool thrown = false;
    try {
      writer.writeHeader(headerMarked());
      for (int f = 0; f < layout.frameCount; ++f) writeFrame(writer, marked(1000, f, 1), marked(500, f, 2));
      writer.finish();
    } catch (const Failure& failure) {
      thrown = true;
      EXPECT_EQ(failure.cause(), FileCause::kDiskFull);
    }
    EXPECT_TRUE(thrown) << "a refused write must not end as a complete file";
    EXPECT_LE(sink.stored.size(), 20000u);
  }
}

TEST(P2vWriter, ALaterFlushStillReportsAnEarlierFailure) {
  FullSink sink(p2v::kHeaderSize);
  P2vWriter writer(sink, layoutOf(40, 1, 1), P2vWriterOptions{2048, true});
  writer.writeHeader(headerMarked());
  // The first buffer fails on the writer thread; some later call must say so.
  EXPECT_THROW(
      {
        for (int f = 0; f < 40; ++f) writeFrame(writer, marked(512, f, 1), marked(512, f, 2));
        writer.flush();
      },
      Failure);
  EXPECT_THROW(writer.flush(), Failure);
}

// A sink that refuses one write alone, the failing-th after the header
// (1 for the first buffer of records), as a device may fail one request.
class OneFailingWriteSink final : public ByteSink {
 public:
  explicit OneFailingWriteSink(int failing) : m_failing(failing) {}
  void write(const std::uint8_t* data, std::size_t n) override {
    (void)data;
    if (m_writes++ == m_failing) throw Failure::file(FileCause::kHardwareIo, u"out.p2v");
    stored += n;
  }
  std::size_t stored = 0;

 private:
  int m_failing;
  int m_writes = 0;  // the header is write 0
};

// 40 records of 1024 bytes in buffers of 4096: ten buffers, one for every
// four frames. A buffer is handed over when the next frame finds it full, so
// buffer k goes at frame 4k (the last at finish); its failure must come out
// of the call that hands over the buffer after it (beginFrame of frame
// 4(k + 1)), or, for the last buffer, of finish: never be dropped.
TEST(P2vWriter, AFailureOfOneBufferComesOutOfTheNextHandOver) {
  struct FailingBuffer {
    const char* name;
    int failing;     // the buffer whose write fails, from 1
    bool writerThread;
    int thrownByFrame;  // the writeFrame that throws, or -1 for finish
  } cases[] = {{"the second buffer, writer thread", 2, true, 12},
               {"the second buffer, no thread", 2, false, 8},
               {"the last buffer, writer thread", 10, true, -1},
               {"the last buffer, no thread", 10, false, -1}};
  const P2vLayout layout = layoutOf(40, 1, 1);
  for (const FailingBuffer& c : cases) {
    SCOPED_TRACE(c.name);
    OneFailingWriteSink sink(c.failing);
    P2vWriter writer(sink, layout, P2vWriterOptions{4096, c.writerThread});
    writer.writeHeader(headerMarked());
    int frame = 0;
    try {
      for (; frame < layout.frameCount; ++frame) writeFrame(writer, marked(512, frame, 1), marked(512, frame, 2));
      frame = -1;
      writer.finish();
      ADD_FAILURE() << "the failed write was never reported";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::kHardwareIo);
      EXPECT_EQ(frame, c.thrownByFrame) << "thrown by the wrong call (-1: finish)";
    }
  }
}

TEST(P2vWriter, ARecordWhoseAudioRanOutKeepsItsVideoArea) {
  const P2vLayout layout = layoutOf(5, 2, 1);
  ByteVectorSink sink;
  P2vWriter writer(sink, layout, P2vWriterOptions{3000, true});
  writer.writeHeader(headerMarked());
  std::vector<Bytes> video;
  std::vector<Bytes> audio;
  for (int f = 0; f < 3; ++f) {
    video.push_back(marked(700, f, 1));
    audio.push_back(marked(200, f, 2));
    writeFrame(writer, video.back(), audio.back());
  }
  FrameSlot slot = writer.beginFrame();
  const Bytes last = marked(700, 3, 1);
  std::copy(last.begin(), last.end(), slot.video.begin());
  slot.videoBytes = last.size();
  writer.commitVideoAreaOnly(slot);
  writer.flush();

  Bytes expected = expectedFile(layout, video, audio);
  expected.insert(expected.end(), last.begin(), last.end());
  expected.resize(expected.size() + 1024 - last.size(), 0);
  EXPECT_EQ(sink.bytes(), expected);
}

// --- The frame loop over a source -------------------------------------------

// A source of frames marked with their number; it stops at stopAt when set.
class CountingSource final : public FrameSource {
 public:
  CountingSource(std::size_t videoBytes, std::size_t audioBytes, std::uint64_t stopAt, bool videoBeforeStop)
      : m_videoBytes(videoBytes), m_audioBytes(audioBytes), m_stopAt(stopAt), m_videoBeforeStop(videoBeforeStop) {}
  const FrameSourceFacts& facts() const override { return m_facts; }
  FrameStep next(FrameSlot& slot) override {
    const Bytes video = marked(m_videoBytes, static_cast<int>(m_given), 5);
    std::copy(video.begin(), video.end(), slot.video.begin());
    slot.videoBytes = video.size();
    if (m_given == m_stopAt) return FrameStep{FrameStatus::kStopped, u"stopped here", m_videoBeforeStop};
    const Bytes audio = marked(m_audioBytes, static_cast<int>(m_given), 6);
    std::copy(audio.begin(), audio.end(), slot.audio.begin());
    slot.audioBytes = audio.size();
    ++m_given;
    return FrameStep{};
  }
  std::uint64_t given() const { return m_given; }

 private:
  FrameSourceFacts m_facts;
  std::size_t m_videoBytes;
  std::size_t m_audioBytes;
  std::uint64_t m_stopAt;
  bool m_videoBeforeStop;
  std::uint64_t m_given = 0;
};

struct LoopCase {
  std::string_view name;
  std::uint64_t stopAt;  // beyond the count: never stops
  bool videoBeforeStop;
  FrameStatus status;
  std::size_t wholeRecords;
  bool partialVideoArea;
};

const LoopCase kLoopCases[] = {
    {"RunsToTheCount", 99, false, FrameStatus::kEnd, 6, false},
    {"StopsAtTheFirstRecord", 0, false, FrameStatus::kStopped, 0, false},
    {"StopsInTheMiddle", 4, false, FrameStatus::kStopped, 4, false},
    {"StopsWhenTheAudioRunsOut", 4, true, FrameStatus::kStopped, 4, true},
};

class FrameLoopCases : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FrameLoopCases, CallsBeforeEachRecordAndKeepsWhatCameBeforeAStop) {
  const LoopCase& c = GetParam();
  const P2vLayout layout = layoutOf(6, 2, 1);
  CountingSource source(900, 333, c.stopAt, c.videoBeforeStop);
  ByteVectorSink sink;
  P2vWriter writer(sink, layout, P2vWriterOptions{2 * 1536, true});
  writer.writeHeader(headerMarked());
  std::vector<std::uint64_t> calls;
  const FrameStep step = runFrameLoop(source, writer, 6, [&](std::uint64_t k) { calls.push_back(k); });
  EXPECT_EQ(step.status, c.status);

  std::vector<std::uint64_t> expectedCalls;
  for (std::uint64_t k = 0; k < std::min<std::uint64_t>(c.stopAt + 1, 6); ++k) expectedCalls.push_back(k);
  EXPECT_EQ(calls, expectedCalls) << "one call before each record asked for, none after";

  if (step.status == FrameStatus::kEnd) {
    writer.finish();
  } else {
    writer.flush();  // a run that keeps a partial file
  }
  std::vector<Bytes> video;
  std::vector<Bytes> audio;
  for (std::size_t f = 0; f < c.wholeRecords; ++f) {
    video.push_back(marked(900, static_cast<int>(f), 5));
    audio.push_back(marked(333, static_cast<int>(f), 6));
  }
  Bytes expected = expectedFile(layout, video, audio);
  if (c.partialVideoArea) {
    Bytes area = marked(900, static_cast<int>(c.wholeRecords), 5);
    area.resize(1024, 0);
    expected.insert(expected.end(), area.begin(), area.end());
  }
  EXPECT_EQ(sink.bytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameLoopCases, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro
