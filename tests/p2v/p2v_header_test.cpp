#include "p2v/p2v_header.h"

#include <gtest/gtest.h>

#include "p2v/header_text.h"
#include "platform/little_endian.h"

namespace kelvaro {
namespace {

using little_endian::loadLe32;

TEST(ToHeaderText, CutsAtNinetyNineBytes) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"empty", u"", ""},
      {"99 bytes kept whole", std::u16string(99, u'a'), std::string(99, 'a')},
      {"100 bytes cut", std::u16string(100, u'b'), std::string(99, 'b')},
      {"150 bytes cut", std::u16string(150, u'c'), std::string(99, 'c')},
      {"latin-1", u"Gr\u00fc\u00dfe", "Gr\xfc\xdf" "e"},
      {"euro sign", u"5 \u20ac", "5 \x80"},
#ifdef _WIN32  // a pair of surrogates gives what WideCharToMultiByte gives
      {"missing characters become ?", u"\u0416\u65e5", "??"},
#else
      {"missing characters become ?", u"\u0416\u65e5\U0001F3A5", "???"},
#endif
      {"a cut counts converted bytes", std::u16string(98, u'x') + u"\u20ac\u20ac", std::string(98, 'x') + "\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(toHeaderText(c.text), c.bytes) << c.name;
}

P2vHeader sampleHeader(std::u16string_view title, std::u16string_view description) {
  std::array<std::uint8_t, 44> wav{};
  for (std::size_t i = 0; i < wav.size(); ++i) wav[i] = static_cast<std::uint8_t>(0xA0 + i);
  little_endian::putLe16(wav.data() + 22, 2);
  little_endian::putLe32(wav.data() + 24, 44100);
  std::array<std::uint8_t, 54> bmp{};
  for (std::size_t i = 0; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(i);
  little_endian::putLe32(bmp.data() + 18, 320);
  little_endian::putLe32(bmp.data() + 22, static_cast<std::uint32_t>(-240));  // top-down
  little_endian::putLe16(bmp.data() + 28, 0xFFE8);                            // sign-extended
  P2vLayout layout{100, 1470, 5880, 12, 451};
  return buildP2vHeader(30, layout, wav, bmp, title, description);
}

TEST(BuildP2vHeader, FieldsCopiesAndTexts) {
  const P2vHeader h = sampleHeader(u"My P2 Video", u"Video file for Propeller II");
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "P2VF");
  struct Field {
    std::size_t offset;
    std::uint32_t value;
  } fields[] = {{4, 1},          {8, 30},     {12, 100},  {16, 320},  {20, static_cast<std::uint32_t>(-240)},
                {24, 0xFFFFFFE8}, {28, 2},     {32, 44100}, {36, 1470}, {40, 451},
                {44, 12},         {48, 100},   {52, 200},   {56, 300},  {60, 400}};
  for (const Field& f : fields) EXPECT_EQ(loadLe32(h.data() + f.offset), f.value) << "offset " << f.offset;
  for (std::size_t i = 0; i < 44; ++i) {
    if (i == 22 || i == 23 || (i >= 24 && i < 28)) continue;
    EXPECT_EQ(h[100 + i], 0xA0 + i) << "wav copy byte " << i;
  }
  for (std::size_t i = 0; i < 54; ++i) {
    if (i >= 18 && i < 30) continue;
    EXPECT_EQ(h[200 + i], i) << "bmp copy byte " << i;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 300)), "My P2 Video");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 400)), "Video file for Propeller II");
  // The bytes no field fills are zero.
  for (auto [from, to] : {std::pair{64, 100}, {144, 200}, {254, 300}, {312, 400}, {428, 512}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(h[static_cast<std::size_t>(i)], 0) << "byte " << i;
  }
}

TEST(BuildP2vHeader, TextLimitsAndZeroBytes) {
  struct Case {
    std::u16string text;
    std::size_t zeroAt;  // offset from the field's start
  } cases[] = {{u"", 0}, {std::u16string(99, u'a'), 99}, {std::u16string(100, u'a'), 99}, {u"abc", 3}};
  for (const Case& c : cases) {
    const P2vHeader h = sampleHeader(c.text, c.text);
    EXPECT_EQ(h[300 + c.zeroAt], 0);
    EXPECT_EQ(h[400 + c.zeroAt], 0);
    for (std::size_t i = 0; i < c.zeroAt; ++i) EXPECT_EQ(h[300 + i], static_cast<std::uint8_t>(c.text[i]));
  }
}

}  // namespace
}  // namespace kelvaro
