// createVideo: analyse, ask where to save, lay out, then the frame loop:
// the BMP series and its WAV file as a FrameSource, into a P2vWriter over
// the output. The output is written under a temporary name and takes the
// chosen name only when the run completes.
#include "commands/create_video.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/bitmap_series_source.h"
#include "commands/frame_files.h"
#include "commands/host.h"
#include "commands/input_analysis.h"
#include "commands/mounted_card.h"
#include "commands/run_advice.h"
#include "p2v/frame_loop.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "p2v/p2v_writer.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// True when the file at output, however its path is spelled, is a frame
// file of the series, or would stand in for one were it created: only a
// file the frames' folder holds can be a frame.
bool outputIsAFrame(const std::u16string& output, const BitmapSeries& series, FrameFiles& frames) {
  if (const std::optional<FileId> id = fileIdOf(toNativePath(output))) return frames.listsFrameWithIdentity(*id);
  // A new file in the frames' folder whose name a frame path would find
  // (the same name, or the same without regard to case).
  const std::u16string outputFolder = folderOf(output);
  const std::optional<FileId> here = fileIdOf(toNativePath(outputFolder.empty() ? u"." : outputFolder));
  const std::optional<FileId> folder = fileIdOf(toNativePath(series.folder.empty() ? u"." : series.folder));
  if (!here || !folder || *here != *folder) return false;
  bool named = false;
  frames.names().forEachIndexNamed(toNativePath(fileNameOf(output)), [&](std::int32_t) {
    named = true;
    return false;
  });
  return named;
}

// The identities of the files the user named as inputs that exist.
std::vector<FileId> namedInputs(const InputAnalysis& analysis, const FormValues& v) {
  std::vector<FileId> inputs = {analysis.wav.id(), analysis.lastBitmapId};
  // The first bitmap takes no part in the run, but the user named it: it may
  // lie outside the series' folder, where no frame path would find it.
  if (const std::optional<FileId> first = fileIdOf(toNativePath(v.m_firstBitmapPath))) inputs.push_back(*first);
  return inputs;
}

}  // namespace

std::u16string noFrameText(std::int32_t firstIndex, std::int32_t lastIndex) {
  return u"No frame to write: the first index, " + formatDecimal(firstIndex) + u", is above the last index, " +
         formatDecimal(lastIndex) + u".";
}

SeriesLayout settleSeriesLayout(const InputAnalysis& analysis, std::int32_t frameRate) {
  SeriesLayout settled;
  settled.facts = factsOfHeaders(analysis.wavHeader, analysis.bitmapHeaderBytes, analysis.bitmapFileLength);
  const LayoutResult result = computeP2vLayout(settled.facts.audio, settled.facts.bitmap, frameRate,
                                               analysis.series.firstIndex, analysis.series.lastIndex);
  if (std::holds_alternative<InvalidFrameRate>(result)) {
    settled.stop = LayoutStop::kInvalidFrameRate;
    return settled;
  }
  if (const auto* outOfRange = std::get_if<LayoutOutOfRange>(&result)) throw Failure::layout(outOfRange->text);
  settled.layout = std::get<P2vLayout>(result);
  if (settled.layout.frameCount < 1) settled.stop = LayoutStop::kNoFrame;
  return settled;
}

CreateOutcome createVideo(Host& host) {
  host.loadFormValues();  // a refused frame rate is already reported; go on
  FormValues& v = host.formValues();
  v.m_log = u"Creating Video...\r\n";

  std::optional<InputAnalysis> analysis = analyseInputs(host, AnalysisVariant::kCreateVideo);
  if (!analysis) return CreateOutcome::kStopped;
  const BitmapSeries& series = analysis->series;
  // The analysis is done with the WAV file: other runs may read it too now.
  analysis->wav.shareReading();

  const std::optional<SaveAnswer> saveAnswer =
      host.askSavePath(SaveRequest{kP2vSaveFilter, kP2vDefaultExtension, kP2vInitialName, true});
  if (!saveAnswer) return CreateOutcome::kStopped;
  const std::u16string* outputPath = &saveAnswer->path;

  // Every size is settled before anything is opened for writing, so a run
  // refused here leaves the chosen file as it was.
  const SeriesLayout settled = settleSeriesLayout(*analysis, v.m_frameRate);
  if (settled.stop == LayoutStop::kInvalidFrameRate) {
    host.messageBox(u"Invalid Frame Rate.");
    host.advise(frameRateAdvice(v.m_frameRate));
    return CreateOutcome::kStopped;
  }
  if (settled.stop == LayoutStop::kNoFrame) {
    host.messageBox(noFrameText(series.firstIndex, series.lastIndex));
    return CreateOutcome::kStopped;
  }
  const P2vLayout& layout = settled.layout;

  // The output must be none of the run's inputs: the WAV file, the last and
  // the first bitmap, or a frame file, however the path is spelled.
  const std::vector<FileId> inputs = namedInputs(*analysis, v);
  FrameFiles frames(series);  // one listing of the folder serves this test and the loop
  const auto unableToOpen = [&](const OutputRefusal& refusal) {
    host.messageBox(u"Unable to open output file.");
    host.advise(outputOpenAdvice(refusal, *outputPath));
    return CreateOutcome::kStopped;
  };
  if (outputIsAFrame(*outputPath, series, frames)) return unableToOpen(OutputRefusal{OutputRefusalReason::kInput, {}});
  AtomicFileOpen opened = AtomicFile::tryCreate(*outputPath, AtomicFileOptions{inputs, saveAnswer->replace});
  if (!opened.file) return unableToOpen(opened.refusal);
  AtomicFile* output = &*opened.file;
  // The whole size up front, so that a card's file system can give it one
  // run; on FAT or exFAT the line after the commit says where it landed.
  const std::optional<VolumeFacts> onCard = card::reserveOutput(*outputPath, output->file(), layout.fileSize());

  const BitmapSize& bmp = settled.facts.bitmap;
  const AudioFormat& audio = settled.facts.audio;
  appendLogLine(v.m_log, u"video framerate = ", v.m_frameRate);
  appendLogLine(v.m_log, u"#frames = ", layout.frameCount);
  appendLogLine(v.m_log, u"#blocks video per frame = ", layout.videoSectorsPerFrame);
  appendLogLine(v.m_log, u"#blocks audio per frame = ", layout.audioSectorsPerFrame);
  appendLogLine(v.m_log, u"width of video = ", bmp.width);
  appendLogLine(v.m_log, u"height of video = ", bmp.height);
  appendLogLine(v.m_log, u"bpp of image = ", static_cast<std::int16_t>(bmp.bitsPerPixel));
  appendLogLine(v.m_log, u"# audio channels = ", audio.channels);
  appendLogLine(v.m_log, u"# audio samples/s = ", static_cast<std::int32_t>(audio.sampleRate));
  appendLogLine(v.m_log, u"# audio samples/frame = ", static_cast<std::int32_t>(layout.samplesPerFrame));

  {
    // The records gather in the writer's buffers (bounded, reused) and the
    // source fills each one in place.
    P2vWriter writer(*output, layout);
    BitmapSeriesSource source(*analysis, frames, settled.facts, layout);
    writer.writeHeader(buildP2vHeader(source.facts(), v.m_frameRate, layout, v.m_title, v.m_description));
    host.setProgressRange(series.lastIndex);
    std::int32_t index = series.firstIndex;  // the frame the loop is at
    const FrameStep step =
        runFrameLoop(source, writer, static_cast<std::uint64_t>(layout.frameCount), [&](std::uint64_t record) {
          index = static_cast<std::int32_t>(series.firstIndex + static_cast<std::int64_t>(record));
          host.setProgressPosition(index);
        });
    if (step.status != FrameStatus::kEnd) {
      host.messageBox(step.message);
      const std::uint64_t wavLength = analysis->wav.length();
      const FrameStopFacts facts{series, v.m_lastBitmapPath, v.m_wavPath, analysis->wavHeader, layout, v.m_frameRate,
                                 analysis->bitmapFileLength,
                                 wavLength > analysis->audioOffset ? wavLength - analysis->audioOffset : 0};
      if (const auto advice = frameStopAdvice(step.message, index, facts)) host.advise(*advice);
      return CreateOutcome::kStopped;
    }
    writer.finish();
  }  // the buffers are given up here

  // Completion: the output is on the device, under its name, before it is
  // called complete. Every earlier return leaves the temporary file to the
  // AtomicFile, which removes it.
  // A file that appeared at the output's name while the frames were written
  // is not replaced unless replacing was agreed to.
  std::optional<card::Placement> placement;
  if (onCard) {
    placement = card::placementOfFile(output->file(), fromNativePath(output->temporaryPath()), layout.fileSize(), *onCard);
  }
  if (const std::optional<OutputRefusal> refusal = output->commit()) return unableToOpen(*refusal);
  analysis->wav.close();
  host.showFormValues();
  host.messageBox(u"Video creation complete.");
  if (const auto warning = fat32Warning(layout.fileSize())) host.advise(*warning);
  if (onCard) host.advise(fromUtf8KeepingBytes(card::placementLine(*outputPath, placement, *onCard)));
  return CreateOutcome::kComplete;
}

}  // namespace kelvaro
