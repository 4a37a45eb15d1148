// importVideo: one video file into one .p2v file, through an ImportSource, the
// frame loop and P2vWriter.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvaro {
class ByteSink;
}

namespace kelvaro::import {

class ImportSource;

// Called before frame done (of total) is made.
using ImportProgress = std::function<void(std::int32_t done, std::int32_t total)>;

// Writes the whole .p2v file of source to sink: the header sector, then
// every frame record. Throws ImportError (the input is cut short: the text
// names the frame), ImportCancelled, Failure (the sink), std::bad_alloc;
// what reached the sink then is no whole file and is the caller's to drop.
void writeImportedVideo(ImportSource& source, ByteSink& sink, const ImportProgress& progress = {});

}  // namespace kelvaro::import
