// runFrameLoop: the frame loop of a run, from a FrameSource into a
// P2vWriter, one record at a time, filled in place.
#pragma once

#include <cstdint>
#include <functional>

#include "p2v/frame_source.h"
#include "p2v/p2v_writer.h"

namespace kelvaro {

// Called before record k (counted from 0) is asked of the source: where a
// run sets its progress.
using BeforeRecord = std::function<void(std::uint64_t record)>;

// Asks source for recordCount records (the header's frame count), each
// filled in place in the writer's buffer, and returns kEnd once all are
// taken. Returns early with the source's step when it answers kStopped, or
// kEnd before the count (a source that has no more). On kStopped the writer
// has taken every record before the stop, and the stopping record's video
// area when the step says it was filled; nothing is flushed, so a run whose
// output is thrown away writes no more, and one that keeps a partial file
// calls flush(). On kEnd the caller finishes the writer. Failures of the
// source and the sink pass.
FrameStep runFrameLoop(FrameSource& source, P2vWriter& writer, std::uint64_t recordCount,
                       const BeforeRecord& beforeRecord);

}  // namespace kelvaro
