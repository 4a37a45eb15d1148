/*
 * Checks how the fixed header of a P2V file is built, from texts and source facts down to single
 * bytes. One helper fills a set of facts and a layout by hand and passes them to the builder, and
 * two tests read the result back by offset: one covers the number fields, the header copies and
 * the gaps, the other the limits of the two texts. The remaining tests call the text conversion,
 * and the step from raw WAV and BMP headers to facts, on their own.
 */
#include "p2v/p2v_header.h"

#include <gtest/gtest.h>

#include "analysis/wav_header.h"
#include "p2v/frame_source.h"
#include "p2v/header_text.h"
#include "platform/little_endian.h"

namespace kelvaro {
namespace {

using little_endian::loadLe32;

// Ninety-nine is the limit because title and description start 100 bytes apart, at 300 and 400,
// and a zero byte must still fit behind the text. The limit counts converted bytes: 98 letters and
// two euro signs give 98 + 1 bytes, and the second sign is dropped.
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

// The fields come from the facts and the copies go in byte for byte, so
// copies that say something else show which is which.
P2vHeader sampleHeader(std::u16string_view title, std::u16string_view description) {
  FrameSourceFacts facts;
  facts.audio = AudioFormat{2, 44100, 16};
  facts.bitmap = BitmapSize{320, -240, 0xFFE8, 230454};  // top-down; a bit count stored sign-extended
  for (std::size_t i = 0; i < facts.wavHeaderBytes.size(); ++i) facts.wavHeaderBytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  for (std::size_t i = 0; i < facts.bitmapHeaderBytes.size(); ++i) facts.bitmapHeaderBytes[i] = static_cast<std::uint8_t>(i);
  // Frames, samples, audio bytes, audio sectors and video sectors, in that order. 5880 is 1470
  // samples of 4 bytes; 12 sectors (6144 bytes) hold it, and 451 sectors (230912 bytes) hold the
  // bitmap's 230454.
  P2vLayout layout{100, 1470, 5880, 12, 451};
  return buildP2vHeader(facts, 30, layout, title, description);
}

TEST(BuildP2vHeader, FieldsCopiesAndTexts) {
  const P2vHeader h = sampleHeader(u"My P2 Video", u"Video file for Propeller II");
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "P2VF");
  struct Field {
    std::size_t offset;
    // Compared as unsigned, so -240 is stored as 0xFFFFFF10, and the bit count 0xFFE8 widens with
    // its sign to 0xFFFFFFE8.
    std::uint32_t value;
  } fields[] = {{4, 1},          {8, 30},     {12, 100},  {16, 320},  {20, static_cast<std::uint32_t>(-240)},
                {24, 0xFFFFFFE8}, {28, 2},     {32, 44100}, {36, 1470}, {40, 451},
                {44, 12},         {48, 100},   {52, 200},   {56, 300},  {60, 400}};
  for (const Field& f : fields) EXPECT_EQ(loadLe32(h.data() + f.offset), f.value) << "offset " << f.offset;
  for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(h[100 + i], 0xA0 + i) << "wav copy byte " << i;
  for (std::size_t i = 0; i < 54; ++i) EXPECT_EQ(h[200 + i], i) << "bmp copy byte " << i;
  // A string built from a bare pointer ends at the first zero byte, so this also shows that a zero
  // follows the text, here at byte 311.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 300)), "My P2 Video");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 400)), "Video file for Propeller II");
  // The bytes no field fills are zero.
  for (auto [from, to] : {std::pair{64, 100}, {144, 200}, {254, 300}, {312, 400}, {428, 512}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(h[static_cast<std::size_t>(i)], 0) << "byte " << i;
  }
}

// The BMP series' facts: the sound as its WAV header states it, the shape
// as the last bitmap's header states it, the length as measured, and both
// headers kept whole for the copies.
TEST(FactsOfHeaders, FieldsAsTheHeadersStateThem) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::int32_t width, height;
    std::uint16_t bitCount;
    std::uint32_t sizeField;  // the bitmap's own record of its length
    // The facts must carry this one: the second case states 102 in its header but measures 4096.
    std::uint64_t length;     // its length as measured
  } cases[] = {
      {"stereo 16-bit, 320 x 240 x 24", 2, 44100, 16, 320, 240, 24, 230454, 230454},
      {"top-down, length beyond its size field", 1, 22050, 8, 4, -4, 24, 102, 4096},
      {"bit count with the high bit set", 6, 48000, 24, 1, 1, 0xFFE8, 0, 58},
      {"length beyond 32 bits", 0, 0, 0, 0, 0, 0, 54, std::uint64_t{1} << 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, kWavHeaderSize> wavBytes{};
    // Filler that differs at each position, so a copy that is shifted or loses a byte fails the
    // comparison below. The real fields are written over it, so the filling has to come first.
    for (std::size_t i = 0; i < wavBytes.size(); ++i) wavBytes[i] = static_cast<std::uint8_t>(0x30 + i);
    little_endian::putLe16(wavBytes.data() + 22, c.channels);
    little_endian::putLe32(wavBytes.data() + 24, c.rate);
    little_endian::putLe16(wavBytes.data() + 34, c.bits);
    std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmp{};
    for (std::size_t i = 0; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(0x90 + i);
    little_endian::putLe32(bmp.data() + 2, c.sizeField);
    little_endian::putLe32(bmp.data() + 18, static_cast<std::uint32_t>(c.width));
    little_endian::putLe32(bmp.data() + 22, static_cast<std::uint32_t>(c.height));
    little_endian::putLe16(bmp.data() + 28, c.bitCount);
    const FrameSourceFacts facts = factsOfHeaders(parseWavHeader(wavBytes), bmp, c.length);
    EXPECT_EQ(facts.audio, (AudioFormat{c.channels, c.rate, c.bits}));
    EXPECT_EQ(facts.bitmap, (BitmapSize{c.width, c.height, c.bitCount, c.length}));
    EXPECT_EQ(facts.wavHeaderBytes, wavBytes);
    EXPECT_EQ(facts.bitmapHeaderBytes, bmp);
  }
}

TEST(BuildP2vHeader, TextLimitsAndZeroBytes) {
  struct Case {
    std::u16string text;
    std::size_t zeroAt;  // offset from the field's start
  } cases[] = {{u"", 0}, {std::u16string(99, u'a'), 99}, {std::u16string(100, u'a'), 99}, {u"abc", 3}};
  for (const Case& c : cases) {
    const P2vHeader h = sampleHeader(c.text, c.text);
    // For 99 and for 100 letters alike this is byte 399, the last one before the description.
    EXPECT_EQ(h[300 + c.zeroAt], 0);
    EXPECT_EQ(h[400 + c.zeroAt], 0);
    for (std::size_t i = 0; i < c.zeroAt; ++i) EXPECT_EQ(h[300 + i], static_cast<std::uint8_t>(c.text[i]));
  }
}

}  // namespace
}  // namespace kelvaro
