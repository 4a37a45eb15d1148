// The Windows file system's open file over a handle, which volume_win32.cpp
// gives its space and extent calls. Windows only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kelvaro::win32 {

// An open file handle (a HANDLE), closed with the object.
class Win32OpenFile final : public OpenFile {
 public:
  explicit Win32OpenFile(void* handle) : m_handle(handle) {}
  ~Win32OpenFile() override;

  FileId id(const std::u16string& displayPath) const override;
  std::uint64_t length(const std::u16string& displayPath) const override;
  bool isRegularFile() const override;
  std::size_t read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override;
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                     const std::u16string& displayPath) override;
  void seek(std::uint64_t offset, const std::u16string& displayPath) override;
  void write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override;
  void sync(const std::u16string& displayPath) override;
  void shareReading(const std::u16string& displayPath) override;
  void close(const std::u16string& displayPath) override;
  // volume_win32.cpp
  bool reserve(std::uint64_t n) override;
  std::optional<std::vector<FileExtent>> extents() override;
  void dropCache() override;

 private:
  void* m_handle;  // nullptr once closed
};

}  // namespace kelvaro::win32
