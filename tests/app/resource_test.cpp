// The Windows identity of the executable: res/kelvaro.rc compiled with
// mingw-w64's windres (skipped when it is not installed), and the compiled
// resources read back: version block, manifest, icon 128's eight images,
// string 101 and the two dialog templates.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/control_ids.h"
#include "dialog/dialog_template.h"
#include "platform/little_endian.h"
#include "support/dialog_resource.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::app {
namespace {

namespace fs = std::filesystem;
using kelvaro::testing::Bytes;
using kelvaro::testing::TempDir;

constexpr std::uint16_t kRtString = 6;
constexpr std::uint16_t kRtDialog = 5;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kRtVersion = 16;
constexpr std::uint16_t kRtManifest = 24;
constexpr std::uint16_t kLangEnglishUs = 0x0409;

struct Resource {
  std::uint16_t type = 0;  // numeric types and names only: the script uses no others
  std::uint16_t name = 0;
  std::uint16_t language = 0;
  Bytes data;
};

std::size_t alignUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A .res file: a run of entries, each a header (data size, header size,
// type, name, data version, memory flags, language, version,
// characteristics) and its data, both aligned to 4 bytes.
std::vector<Resource> parseRes(const Bytes& file) {
  std::vector<Resource> resources;
  std::size_t at = 0;
  while (at + 32 <= file.size()) {
    const std::uint8_t* entry = file.data() + at;
    const std::uint32_t dataSize = little_endian::loadLe32(entry);
    const std::uint32_t headerSize = little_endian::loadLe32(entry + 4);
    Resource resource;
    std::size_t field = 8;
    // A numeric type or name is 0xFFFF and the number; a string one is not used here.
    auto ordinal = [&]() -> std::uint16_t {
      if (little_endian::loadLe16(entry + field) != 0xFFFF) {
        while (little_endian::loadLe16(entry + field) != 0) field += 2;
        field += 2;
        return 0;
      }
      const std::uint16_t id = little_endian::loadLe16(entry + field + 2);
      field += 4;
      return id;
    };
    resource.type = ordinal();
    resource.name = ordinal();
    field = alignUp4(field);
    resource.language = little_endian::loadLe16(entry + field + 6);
    if (at + headerSize + dataSize > file.size()) break;
    resource.data.assign(entry + headerSize, entry + headerSize + dataSize);
    if (resource.type != 0) resources.push_back(std::move(resource));
    at = alignUp4(at + headerSize + dataSize);
  }
  return resources;
}

const Resource* find(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t name) {
  for (const Resource& r : resources) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

std::u16string utf16Of(const Bytes& data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(little_endian::loadLe16(&data[i]));
  return text;
}

// The value behind a key of the version block's string table: the key, its
// zero, zero padding, then the value up to its zero.
std::optional<std::u16string> versionString(const std::u16string& block, std::u16string_view key) {
  std::u16string needle(key);
  needle += u'\0';
  std::size_t at = block.find(needle);
  if (at == std::u16string::npos) return std::nullopt;
  at += needle.size();
  while (at < block.size() && block[at] == u'\0') ++at;
  const std::size_t end = block.find(u'\0', at);
  return block.substr(at, end - at);
}

class AppResources : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string windres = KELVARO_WINDRES;
    if (windres.empty() || !fs::exists(windres)) GTEST_SKIP() << "mingw-w64 windres is not installed";
    const fs::path res = KELVARO_RES_DIR;
    // The two files the Windows build generates beside the script.
    std::ifstream manifestIn(res / "kelvaro.manifest.in");
    std::string manifest((std::istreambuf_iterator<char>(manifestIn)), std::istreambuf_iterator<char>());
    const std::string arch = "@KELVARO_MANIFEST_ARCH@";
    manifest.replace(manifest.find(arch), arch.size(), "x86");
    std::ofstream(m_dir / "kelvaro.manifest") << manifest;
    std::ofstream(m_dir / "kelvaro_resource_files.h")
        << "#define KELVARO_ICON_FILE \"" << (res / "kelvaro.ico").string() << "\"\n"
        << "#define KELVARO_MANIFEST_FILE \"" << (m_dir / "kelvaro.manifest").string() << "\"\n";
    // The include directories of the Windows build: res/resource.h by its
    // folder, the generated files beside nothing else.
    const auto compiled = kelvaro::testing::runProcess(
        {windres, "-I", KELVARO_RESOURCE_IDS_DIR, "-I", m_dir.path().string(), "-O", "res", "-i",
         (res / "kelvaro.rc").string(), "-o", (m_dir / "kelvaro.res").string()});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    m_resources = parseRes(kelvaro::testing::readFile(m_dir / "kelvaro.res"));
  }

  TempDir m_dir;
  std::vector<Resource> m_resources;
};

TEST_F(AppResources, VersionBlock) {
  const Resource* version = find(m_resources, kRtVersion, 1);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->language, kLangEnglishUs);
  // The fixed part starts with its signature.
  const Bytes& d = version->data;
  const std::array<std::uint8_t, 4> signature = {0xBD, 0x04, 0xEF, 0xFE};
  const auto fixed = std::search(d.begin(), d.end(), signature.begin(), signature.end());
  ASSERT_NE(fixed, d.end());
  const std::uint8_t* f = &*fixed;
  EXPECT_EQ(little_endian::loadLe32(f + 8), 0x00010000u);   // file version 1.0
  EXPECT_EQ(little_endian::loadLe32(f + 12), 0x00000001u);  // .0.1
  EXPECT_EQ(little_endian::loadLe32(f + 16), 0x00010000u);  // product version 1.0
  EXPECT_EQ(little_endian::loadLe32(f + 20), 0x00000001u);  // .0.1
  EXPECT_EQ(little_endian::loadLe32(f + 24), 0x3Fu);        // flags mask
  EXPECT_EQ(little_endian::loadLe32(f + 28), 0u);           // flags
  EXPECT_EQ(little_endian::loadLe32(f + 32), 0x00040004u);  // VOS_NT_WINDOWS32
  EXPECT_EQ(little_endian::loadLe32(f + 36), 1u);           // VFT_APP
  EXPECT_EQ(little_endian::loadLe32(f + 40), 0u);           // subtype

  const std::u16string block = utf16Of(d);
  EXPECT_NE(block.find(u"040904B0"), std::u16string::npos);
  const std::array<std::pair<std::u16string_view, std::u16string_view>, 5> strings = {{
      {u"FileDescription", u"Kelvaro"},
      {u"FileVersion", u"1.0.0.1"},
      {u"InternalName", u"Kelvaro.exe"},
      {u"OriginalFilename", u"Kelvaro.exe"},
      {u"ProductVersion", u"1.0.0.1"},
  }};
  for (const auto& [key, value] : strings) {
    SCOPED_TRACE(std::string(key.begin(), key.end()));
    EXPECT_EQ(versionString(block, key), std::u16string(value));
  }
  // Translation: one pair, language 0x0409 and code page 0x04B0.
  const std::u16string translation = u"Translation";
  const std::size_t at = block.find(translation);
  ASSERT_NE(at, std::u16string::npos);
  std::size_t value = at + translation.size();
  while (value < block.size() && block[value] == u'\0') ++value;
  ASSERT_LT(value + 1, block.size());
  EXPECT_EQ(block[value], 0x0409);
  EXPECT_EQ(block[value + 1], 0x04B0);
}

TEST_F(AppResources, Manifest) {
  const Resource* manifest = find(m_resources, kRtManifest, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string text(manifest->data.begin(), manifest->data.end());
  for (const char* part : {"manifestVersion=\"1.0\"", "name=\"Microsoft.Windows.Common-Controls\"",
                           "version=\"6.0.0.0\"", "processorArchitecture=\"x86\"", "language=\"*\"", "type=\"win32\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", "level=\"asInvoker\"", "uiAccess=\"false\"",
                           ">true</dpiAware>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST_F(AppResources, IconHasTheEightImages) {
  const Resource* group = find(m_resources, kRtGroupIcon, 128);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->language, kLangEnglishUs);
  const Bytes& g = group->data;
  ASSERT_GE(g.size(), 6u);
  EXPECT_EQ(little_endian::loadLe16(&g[2]), 1);  // icons
  const std::uint16_t count = little_endian::loadLe16(&g[4]);
  ASSERT_EQ(g.size(), 6u + 14u * count);
  std::multiset<std::pair<int, int>> images;  // size, bits per pixel
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = &g[6 + 14 * i];
    const int size = e[0] == 0 ? 256 : e[0];
    EXPECT_EQ(e[0], e[1]);
    images.insert({size, little_endian::loadLe16(e + 6)});
  }
  const std::multiset<std::pair<int, int>> expected = {{48, 4}, {32, 4}, {48, 8}, {32, 8},
                                                       {16, 8}, {48, 32}, {32, 32}, {16, 32}};
  EXPECT_EQ(images, expected);
}

TEST_F(AppResources, AboutEntryTextAndDialogs) {
  // String 101 is the sixth string of block 7 (ids 96 to 111); each string
  // is its length and its characters.
  const Resource* block = find(m_resources, kRtString, 101 / 16 + 1);
  ASSERT_NE(block, nullptr);
  const std::u16string units = utf16Of(block->data);
  std::size_t at = 0;
  for (int i = 0; i < 101 % 16; ++i) at += 1u + units[at];
  EXPECT_EQ(units.substr(at + 1, units[at]), u"&About Kelvaro...");
  EXPECT_EQ(units.substr(at + 1, units[at]), loadString(kIdsAboutBox));
  // Both templates, field by field, against the description the Qt dialogs use.
  for (const DialogTemplate* description : {&kKelvaroDialogTemplate, &kAboutDialogTemplate}) {
    SCOPED_TRACE(description->id);
    const Resource* dialog = find(m_resources, kRtDialog, static_cast<std::uint16_t>(description->id));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->language, kLangEnglishUs);
    kelvaro::testing::expectDialogMatches(
        kelvaro::testing::parseDialogResource(dialog->data.data(), dialog->data.size()), *description);
  }
}

}  // namespace
}  // namespace kelvaro::app
