// runFrameLoop.
#include "p2v/frame_loop.h"

namespace kelvaro {

// Each pass takes a slot from the writer, lets the source fill it and commits it whole only on
// kFrame; any other status ends the loop with the source's own step.
FrameStep runFrameLoop(FrameSource& source, P2vWriter& writer, std::uint64_t recordCount,
                       const BeforeRecord& beforeRecord) {
  for (std::uint64_t k = 0; k < recordCount; ++k) {
    if (beforeRecord) beforeRecord(k);
    FrameSlot slot = writer.beginFrame();
    FrameStep step = source.next(slot);
    if (step.status == FrameStatus::kFrame) {
      writer.commitFrame(slot);
      continue;
    }
    if (step.status == FrameStatus::kStopped && step.videoAreaFilled) writer.commitVideoAreaOnly(slot);
    return step;
  }
  return FrameStep{FrameStatus::kEnd, {}, false};
}

}  // namespace kelvaro
