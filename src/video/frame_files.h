// FrameFiles: how a run finds and opens the bitmap file of frame i, the one
// rule that create, check and the output test share. Frame i's file is its
// exact frame path; else the one name in its folder that equals it without
// regard to ASCII case. The folder is listed once per FrameFiles (one run),
// at the first question, and kept in the order of the names' keys (a frame
// finds its entry next to the last one, without hashing); the listing also
// says which names are regular files, so a frame then opens with one system
// call and no check of its own, and a failure is put into words only when
// it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap_series.h"
#include "failure.h"
#include "file.h"
#include "frame_lookup.h"

namespace kelvaro {

class FrameFiles {
 public:
  explicit FrameFiles(const BitmapSeries& series);

  // Opens frame i for shared reading, standing at its start. Nothing when
  // it cannot be opened (the frame loop's "BMP File read fail 1."). Its
  // failures name no file: rename them with failureNaming().
  std::optional<File> open(std::int32_t index);

  // A failure of frame i's File, naming the frame as the user reads it.
  Failure failureNaming(const Failure& failure, std::int32_t index) const;

  // The indices of the series whose file the folder lists, ascending; nothing
  // when the folder cannot be listed. Requires: names that repeat few times
  // (one entry per index served).
  std::optional<std::vector<std::int32_t>> listedIndices();

  // True when a name in the folder under which the file id can be reached
  // (links followed) is the file name of a frame of the series.
  bool listsFrameWithIdentity(FileId id);

  FrameNames& names() { return m_names; }

 private:
  // A listed name that is the file name of the frames with this key.
  struct Listed {
    std::int64_t key = 0;  // FrameNames::key
    std::uint32_t nameOffset = 0;  // in m_listedNames
    std::uint32_t nameSize = 0;
    std::uint64_t inode = 0;
    FolderEntry::Kind kind = FolderEntry::Kind::kUnknown;
    bool exact = false;   // the frame path's own spelling
    bool usable = true;   // false when two other spellings clash
  };

  void listOnce();
  const Listed* find(std::int32_t index);
  NativePath listedPath(const Listed& listed) const;

  FrameNames m_names;
  bool m_listingTried = false;
  bool m_listed = false;
  std::vector<Listed> m_listing;  // sorted by key
  NativePath m_listedNames;
  std::size_t m_cursor = 0;  // where the last find ended: a run asks in order
  NativePath m_path;
};

// What a walk over the series tells about each index.
class FrameVisitor {
 public:
  virtual ~FrameVisitor() = default;
  // Frame index: its file open at its start, or nullptr when it cannot be
  // opened. A Failure thrown by a read of the file leaves the walk naming
  // the frame. Returns false to end the walk.
  virtual bool frame(std::int32_t index, File* file) = 0;
  // Indices first .. last have no file in the folder (a listed walk only).
  // Returns false to end the walk.
  virtual bool missing(std::int32_t first, std::int32_t last) = 0;
};

// SeriesWalk: the one loop over a series' frame files, shared by create
// (one step per record, from BitmapSeriesSource) and check (to the end).
// Indices go up from firstIndex to lastIndex; each frame is opened by the
// FrameFiles rule just before its visit and closed just after it.
class SeriesWalk {
 public:
  enum class Order {
    kEveryIndex,   // open every index in turn, as create does
    kListedOnly,   // open only the indices the folder lists; the rest are
                   // reported as missing runs (series of billions of indices)
  };
  // Requires: files outlives the walk. kListedOnly falls back to
  // kEveryIndex when the folder cannot be listed.
  SeriesWalk(FrameFiles& files, std::int32_t firstIndex, std::int32_t lastIndex, Order order = Order::kEveryIndex);

  // Visits the next index (or run of missing indices). False once every
  // index has been visited or the visitor has ended the walk.
  bool step(FrameVisitor& visitor);

 private:
  FrameFiles& m_files;
  std::int64_t m_next;
  std::int64_t m_last;
  std::optional<std::vector<std::int32_t>> m_listed;
  std::size_t m_listedAt = 0;
  bool m_ended = false;
};

}  // namespace kelvaro
