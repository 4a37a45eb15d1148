// The DIALOGEX reader and the comparison with the templates' description.
#include "support/dialog_resource.h"

#include <gtest/gtest.h>

#include "dialog/control_ids.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace kelvaro::testing {

namespace {

// An ordinal as the reader shows it: "#128".
std::u16string ordinalText(std::uint16_t ordinal) {
  std::u16string text(1, u'#');
  text.append(formatDecimal(ordinal));
  return text;
}

// A cursor over a buffer it does not own, so the bytes must outlive the reader. Every value is
// read through word(), which never reads past m_size.
class TemplateReader {
 public:
  TemplateReader(const std::uint8_t* base, std::size_t size) : m_base(base), m_size(size) {}
  std::uint16_t word() {
    // A read that does not fit yields 0 and moves the cursor to the end, so a truncated template
    // gives zeros from there on and an unterminated string still stops.
    if (m_at + 2 > m_size) {
      m_at = m_size;
      return 0;
    }
    const std::uint16_t v = little_endian::loadLe16(m_base + m_at);
    m_at += 2;
    return v;
  }
  std::uint32_t dword() {
    // The low word must be read in a statement of its own, since the operands of | have no fixed
    // order: words 0x0000 then 0x5000 give 0x50000000.
    const std::uint32_t low = word();
    return low | static_cast<std::uint32_t>(word()) << 16;
  }
  std::int16_t shortValue() { return static_cast<std::int16_t>(word()); }
  // A zero-terminated string, or "#N" for an ordinal, or "" for none.
  std::u16string stringOrOrdinal() {
    const std::uint16_t first = word();
    if (first == 0) return {};
    // 0xFFFF marks an ordinal held in the word that follows, so the words 0xFFFF, 128 give "#128".
    if (first == 0xFFFF) return ordinalText(word());
    std::u16string text(1, static_cast<char16_t>(first));
    while (const std::uint16_t c = word()) text.push_back(static_cast<char16_t>(c));
    return text;
  }
  // The offset is rounded from the template's start, not from the memory address: 45 becomes 48,
  // and 48 stays.
  void alignToDword() { m_at = (m_at + 3) & ~std::size_t{3}; }
  void skip(std::size_t n) { m_at += n; }

 private:
  const std::uint8_t* m_base;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The predefined classes that templates name by ordinal or in any case.
std::u16string className(std::u16string name) {
  if (name == u"#128") return u"Button";
  if (name == u"#129") return u"Edit";
  if (name == u"#130") return u"Static";
  std::u16string lower = name;
  for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (lower == u"button") return u"Button";
  if (lower == u"edit") return u"Edit";
  if (lower == u"static") return u"Static";
  return lower;  // class names are compared without regard to case
}

// The names must be spelled as className() returns them, since the comparison is exact; hence the
// progress bar's class is in lower case.
std::u16string classOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton: return u"Button";
    case ControlKind::kStatic: return u"Static";
    case ControlKind::kEdit: return u"Edit";
    case ControlKind::kProgressBar: return u"msctls_progress32";
  }
  return {};
}

constexpr std::uint32_t kDsSetFontOrFixedSys = style::kDsSetFont | style::kDsFixedSys;

}  // namespace

DialogResource parseDialogResource(const std::uint8_t* bytes, std::size_t size) {
  DialogResource t;
  TemplateReader r(bytes, size);
  // EXPECT does not stop the parse, so a wrong header is reported and reading goes on with
  // whatever follows.
  EXPECT_EQ(r.word(), 1);       // dlgVer
  EXPECT_EQ(r.word(), 0xFFFF);  // signature: DIALOGEX
  r.dword();                    // help id
  t.exStyle = r.dword();
  t.style = r.dword();
  const std::uint16_t count = r.word();
  // The comma operator fixes the order of these reads, which must be the order of the fields in
  // the template.
  t.x = r.shortValue(), t.y = r.shortValue(), t.cx = r.shortValue(), t.cy = r.shortValue();
  t.menu = r.stringOrOrdinal();
  t.windowClass = r.stringOrOrdinal();
  t.caption = r.stringOrOrdinal();
  // With neither bit set no font fields are read: the items begin after the caption, pointSize
  // stays 0 and font stays empty.
  if ((t.style & kDsSetFontOrFixedSys) != 0) {
    t.pointSize = r.word();
    r.word();   // weight
    r.skip(2);  // italic, charset
    t.font = r.stringOrOrdinal();
  }
  // The count comes from the header, so controls cut off a truncated template still appear in the
  // list, filled with zeros and empty strings.
  for (std::uint16_t i = 0; i < count; ++i) {
    r.alignToDword();
    DialogResourceControl c;
    r.dword();  // help id
    c.exStyle = r.dword();
    c.style = r.dword();
    c.x = r.shortValue(), c.y = r.shortValue(), c.cx = r.shortValue(), c.cy = r.shortValue();
    c.id = static_cast<std::int32_t>(r.dword());
    c.className = className(r.stringOrOrdinal());
    c.text = r.stringOrOrdinal();
    r.skip(r.word());  // creation data
    t.controls.push_back(c);
  }
  return t;
}

void expectDialogMatches(const DialogResource& compiled, const DialogTemplate& description) {
  EXPECT_EQ(compiled.style, description.style);
  EXPECT_EQ(compiled.exStyle, description.exStyle);
  EXPECT_EQ(compiled.caption, description.caption);
  EXPECT_EQ(compiled.menu, u"");
  EXPECT_EQ(compiled.windowClass, u"");
  EXPECT_EQ(std::vector<int>({compiled.x, compiled.y, compiled.cx, compiled.cy}),
            std::vector<int>({description.x, description.y, description.width, description.height}));
  EXPECT_EQ(compiled.pointSize, description.fontPointSize);
  EXPECT_EQ(compiled.font, description.fontFace);
  // ASSERT leaves the function on a mismatch, so the loop below can index both lists with the same
  // i.
  ASSERT_EQ(compiled.controls.size(), description.controls.size());
  for (std::size_t i = 0; i < compiled.controls.size(); ++i) {
    const DialogResourceControl& got = compiled.controls[i];
    const ControlTemplate& want = description.controls[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + " (" + std::string(want.objectName) + ")");
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.className, classOf(want.kind));
    // Static types are values within a mask, not separate flags, so the whole masked field is
    // compared.
    const bool icon = want.kind == ControlKind::kStatic && (want.style & style::kSsTypeMask) == style::kSsIcon;
    EXPECT_EQ(got.text, icon ? ordinalText(kIdrMainFrame) : std::u16string(want.text));
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.cx, got.cy}),
              std::vector<int>({want.x, want.y, want.width, want.height}));
    EXPECT_EQ(got.style, style::kWsChild | want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, 0u);
  }
}

}  // namespace kelvaro::testing
