// FrameFiles: how a run finds and opens the bitmap file of frame i, the one
// rule that create, check and the output test share. Frame i's file is its
// exact frame path; else the one name in its folder that equals it without
// regard to ASCII case. The folder is listed once per FrameFiles (one run),
// at the first question, and kept as one byte per index of the series (the
// usual series) or else in the order of the names' keys (a frame finds its
// entry next to the last one); either way without hashing. The listing also
// says which names are regular files, so a frame then opens with one system
// call and no check of its own, and a failure is put into words only when
// it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bitmap_series.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/frame_lookup.h"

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

  // When frame i's exact name is not in the folder and two or more names
  // there equal it without regard to ASCII case (frame0001.bmp and
  // frame0001.Bmp), those paths, in byte order: open takes none of them.
  // Empty otherwise.
  std::vector<std::u16string> caseClashes(std::int32_t index);

  // The indices of the series whose file the folder lists, ascending; nothing
  // when the folder cannot be listed. Requires: names that repeat few times
  // (one entry per index served).
  std::optional<std::vector<std::int32_t>> listedIndices();

  // True when a name in the folder under which the file id can be reached
  // (links followed) is the file name of a frame of the series.
  bool listsFrameWithIdentity(FileId id);

  FrameNames& names() { return m_names; }

 private:
  // A listed name that is the file name of the frames with this key. Its
  // spelling differs from the frame path's at most in the ASCII case of the
  // prefix and the extension (digits have none), and a series' files share
  // one or two spellings: each is kept once.
  struct Listed {
    std::int64_t key = 0;        // FrameNames::key
    std::uint32_t spelling = 0;  // in m_spellings; kExactSpelling: the frame path's own
    FolderEntry::Kind kind = FolderEntry::Kind::kUnknown;
    bool usable = true;  // false when two other spellings clash
    bool exact() const { return spelling == kExactSpelling; }
  };
  static constexpr std::uint32_t kExactSpelling = 0xFFFFFFFF;
  // A spelling: the listed prefix and extension, as they stand in the folder.
  struct Spelling {
    NativePath prefix;
    NativePath extension;
  };

  // sought: an identity to look for among the listed frames while listing.
  void listOnce(const std::optional<FileId>& sought = std::nullopt);
  // Takes one listed name of frame index into the listing.
  void keep(const Listed& listed, std::int32_t index);
  // The dense table's entries into m_listing, from where the listing goes on.
  void leaveDense();
  const Listed* find(std::int32_t index);
  // The path of frame index under the listed spelling.
  const NativePath& listedPath(const Listed& listed, std::int32_t index);
  bool isFrameWithIdentity(const FolderEntry& entry, FileId id) const;

  FrameNames m_names;
  bool m_listingTried = false;
  bool m_listed = false;
  // A series whose indices are all >= 0 and have one name each, and not
  // too many of them (the usual one), keeps its listing as one byte per
  // index, index - firstIndex: 0 for none, else 1 + its entry in m_kinds,
  // each (spelling, kind) once. The first clash of two spellings, or too
  // many kinds of entry, moves it to m_listing. 1 byte per frame instead of
  // 24, and no sort.
  static constexpr std::int64_t kDenseLimit = std::int64_t{1} << 22;
  bool m_dense = false;
  std::vector<std::uint8_t> m_denseTable;
  std::vector<Listed> m_kinds;  // key unused
  std::vector<Listed> m_listing;  // sorted by key
  std::vector<Spelling> m_spellings;
  bool m_soughtFound = false;
  std::size_t m_cursor = 0;  // where the last find ended: a run asks in order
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
