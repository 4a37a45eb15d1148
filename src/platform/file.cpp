// File, fileIdOf and listFolder over the current FileSystem, and the one
// place that holds it.
#include "platform/file.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/frame_lookup.h"

namespace kelvaro {

namespace {

// Routes each open, identity query and folder listing to the installed file system, or to the
// system's own when none is installed. An open yields an OpenFile, which the File then owns; later
// calls go straight to it, with the display path passed along wherever a failure may have to name
// the file. The pointer below is consulted only when a path is looked up or opened, so a File
// already open stays with the file system that made it.
FileSystem* g_installed = nullptr;

}  // namespace

FileSystem& FileSystem::current() { return g_installed != nullptr ? *g_installed : system(); }

// The pointer is borrowed: files must outlive its installation, and nullptr brings the system's
// file system back. It is a plain variable without a lock, so it must not change while another
// thread opens files.
void FileSystem::install(FileSystem* files) { g_installed = files; }

std::optional<FileId> fileIdOf(const NativePath& path) { return FileSystem::current().idOf(path); }

bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) {
  return FileSystem::current().listFolder(folderPath, visit);
}

File::File(std::unique_ptr<OpenFile> open, std::u16string displayPath)
    : m_open(std::move(open)), m_displayPath(std::move(displayPath)) {}

// Defaulted here and not in the header, where OpenFile is only declared: unique_ptr needs the
// complete type to destroy it.
File::File() = default;
File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;
File::~File() = default;

File File::openRead(const std::u16string& displayPath, Sharing sharing) {
  return openRead(toNativePath(displayPath), displayPath, sharing);
}

File File::openRead(const NativePath& path, const std::u16string& displayPath, Sharing sharing) {
  return File(FileSystem::current().openRead(path, sharing, displayPath), displayPath);
}

std::optional<File> File::tryOpenRead(const NativePath& path, const std::u16string& displayPath, Sharing sharing) {
  std::unique_ptr<OpenFile> open = FileSystem::current().tryOpenRead(path, sharing);
  if (!open) return std::nullopt;
  return File(std::move(open), displayPath);
}

// With an empty display path, a later failure speaks of "an unnamed file" until withPath gives it
// a name.
std::optional<File> File::tryOpenListed(const NativePath& path, bool knownRegular) {
  std::unique_ptr<OpenFile> open = FileSystem::current().tryOpenListed(path, knownRegular);
  if (!open) return std::nullopt;
  return File(std::move(open), {});
}

std::optional<File> File::tryCreateOrEmpty(const std::u16string& displayPath, std::span<const FileId> mustNotBe) {
  const NativePath path = toNativePath(displayPath);
  if (path.empty()) return std::nullopt;
  std::unique_ptr<OpenFile> open = FileSystem::current().tryCreateOrEmpty(path, mustNotBe);
  if (!open) return std::nullopt;
  return File(std::move(open), displayPath);
}

bool File::isOpen() const { return m_open != nullptr; }

// This and the other forwarding calls below need an open File: m_open is null after close(), after
// a move and in a default-constructed File.
FileId File::id() const { return m_open->id(m_displayPath); }

std::uint64_t File::length() const { return m_open->length(m_displayPath); }

bool File::isRegularFile() const { return m_open->isRegularFile(); }

std::size_t File::read(std::uint8_t* data, std::size_t n) { return m_open->read(data, n, m_displayPath); }

std::size_t File::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  return m_open->readAt(offset, data, n, m_displayPath);
}

void File::seek(std::uint64_t offset) { m_open->seek(offset, m_displayPath); }

void File::write(const std::uint8_t* data, std::size_t n) { m_open->write(data, n, m_displayPath); }

void File::sync() { m_open->sync(m_displayPath); }

void File::shareReading() { m_open->shareReading(m_displayPath); }

void File::close() {
  if (!m_open) return;
  // Taken out of the member before closing, so the File counts as closed even when close throws,
  // and a second call does nothing. The display path stays readable afterwards.
  const std::unique_ptr<OpenFile> open = std::move(m_open);
  open->close(m_displayPath);
}

bool File::reserve(std::uint64_t n) { return m_open->reserve(n); }

std::optional<std::vector<FileExtent>> File::extents() { return m_open->extents(); }

void File::dropCache() { m_open->dropCache(); }

}  // namespace kelvaro
