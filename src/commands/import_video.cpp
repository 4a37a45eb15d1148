// writeImportedVideo: the header from the source's facts, then the frame loop.
#include "commands/import_video.h"

#include <variant>

#include "import/import_source.h"
#include "p2v/frame_loop.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "p2v/p2v_writer.h"

namespace kelvaro::import {

void writeImportedVideo(ImportSource& source, ByteSink& sink, const ImportProgress& progress) {
  const ImportFacts& facts = source.importFacts();
  const FrameSourceFacts& header = source.facts();
  // planImport has checked this layout when the source planned the frames
  const P2vLayout layout =
      std::get<P2vLayout>(computeP2vLayout(header.audio, header.bitmap, facts.frameRate, 0, facts.frameCount - 1));
  P2vWriter writer(sink, layout);
  writer.writeHeader(buildP2vHeader(header, facts.frameRate, layout, facts.title, facts.description));
  const FrameStep step =
      runFrameLoop(source, writer, static_cast<std::uint64_t>(facts.frameCount), [&](std::uint64_t k) {
        if (progress) progress(static_cast<std::int32_t>(k), facts.frameCount);
      });
  if (step.status == FrameStatus::kStopped) throw ImportError(step.message);
  writer.finish();
  if (progress) progress(facts.frameCount, facts.frameCount);
}

}  // namespace kelvaro::import
