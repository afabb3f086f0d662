/*
 * Checks each cookie reader against cookies built by hand from byte lists. The accepted forms of
 * one codec wrap the same payload, so a single expected value serves them all; the refused ones
 * are mostly those cookies cut short or with one byte changed. A length byte must therefore change
 * along with whatever it counts.
 */
#include "platform/audiotoolbox/converter/magic_cookie.h"

#include <gtest/gtest.h>

namespace audiotoolbox::converter {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The constants below build on one another, so their order matters: initialization within a file
// runs top to bottom.
const Bytes kAsc = {0x12, 0x10};  // AAC LC, 44.1 kHz, stereo
// Length 0x11 is 17: 13 fixed bytes, the 2-byte header of the inner descriptor and the 2 bytes of
// kAsc.
const Bytes kDecoderConfig = concat({{0x04, 0x11, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x05, 0x02}, kAsc});
// Length 0x19 is 25: 3 bytes of ID and flags, 19 of kDecoderConfig, 3 of the closing descriptor.
const Bytes kEsDescriptor = concat({{0x03, 0x19, 0, 1, 0}, kDecoderConfig, {0x06, 0x01, 0x02}});

TEST(MagicCookie, AudioSpecificConfigIsFoundInEveryForm) {
  // 0x80 carries no length bits, only the mark that another byte follows, so the four bytes still
  // say 0x19.
  const Bytes longLength = concat({{0x03, 0x80, 0x80, 0x80, 0x19, 0, 1, 0}, kDecoderConfig, {0x06, 0x01, 0x02}});
  // Flag 0x40 announces a URL, here a count of 3 and three characters; those 4 bytes raise the
  // length from 25 to 29 (0x1d).
  const Bytes withUrl = concat({{0x03, 0x1d, 0, 1, 0x40, 3, 'a', 'b', 'c'}, kDecoderConfig, {0x06, 0x01, 0x02}});
  const Bytes atom = concat({{0, 0, 0, 0x25, 'e', 's', 'd', 's', 0, 0, 0, 0}, kEsDescriptor});
  struct Case {
    const char* name;
    Bytes cookie;
  };
  for (const Case& c :
       {Case{"ES descriptor", kEsDescriptor}, Case{"four-byte lengths", longLength}, Case{"with URL", withUrl},
        Case{"esds atom", atom}, Case{"decoder config", kDecoderConfig}, Case{"bare config", kAsc}}) {
    SCOPED_TRACE(c.name);
    Bytes config;
    ASSERT_TRUE(audioSpecificConfigFromCookie(c.cookie, config));
    EXPECT_EQ(config, kAsc);
  }
}

TEST(MagicCookie, TruncatedOrForeignAacCookiesAreRefused) {
  Bytes lengthPastEnd = kEsDescriptor;
  // Claims 127 bytes where 25 follow.
  lengthPastEnd[1] = 0x7f;
  Bytes missingSpecificInfo = kEsDescriptor;
  // Index 20 skips the 5 leading bytes of the ES descriptor and the 15 before the inner tag.
  missingSpecificInfo[5 + 15] = 0x06;  // the DecoderSpecificInfo tag replaced
  // The third cookie's length runs to a fifth byte, one more than the format allows; {0x00, 0x10}
  // has object type 0 in its top five bits, which names no codec.
  for (const Bytes& cookie : {Bytes{}, Bytes{0x03}, Bytes{0x03, 0x80, 0x80, 0x80, 0x80, 0x01},
                              Bytes(kEsDescriptor.begin(), kEsDescriptor.begin() + 10), lengthPastEnd,
                              missingSpecificInfo, Bytes{0x00, 0x10}, Bytes{0, 0, 0, 8, 'e', 's', 'd', 's'}}) {
    Bytes config;
    EXPECT_FALSE(audioSpecificConfigFromCookie(cookie, config)) << ::testing::PrintToString(cookie);
  }
}

TEST(MagicCookie, AlacConfigBecomesTheDecodersAtom) {
  Bytes config(24);
  // Distinct bytes, so a config copied from the wrong offset fails the comparison.
  for (size_t i = 0; i < config.size(); ++i) config[i] = static_cast<uint8_t>(i + 1);
  // 36 is 4 of size, 4 of type, 4 of version and flags, and the 24 of config.
  const Bytes alacAtom = concat({{0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0}, config});
  const Bytes frma = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'a', 'l', 'a', 'c'};
  const Bytes terminator = {0, 0, 0, 8, 0, 0, 0, 0};
  for (const Bytes& cookie : {config, alacAtom, concat({frma, alacAtom, terminator})}) {
    Bytes atom;
    ASSERT_TRUE(alacAtomFromCookie(cookie, atom));
    EXPECT_EQ(atom, alacAtom);
  }
  // One byte short, an atom cut at 30 of its 36 bytes, and an atom claiming 20 bytes with 8
  // present.
  for (const Bytes& cookie :
       {Bytes(config.begin(), config.begin() + 23), Bytes(alacAtom.begin(), alacAtom.begin() + 30),
        concat({frma, {0, 0, 0, 20, 'a', 'l', 'a', 'c'}})}) {
    Bytes atom;
    EXPECT_FALSE(alacAtomFromCookie(cookie, atom)) << cookie.size();
  }
}

TEST(MagicCookie, FlacStreamInfoIsFoundInEveryForm) {
  Bytes info(34);
  for (size_t i = 0; i < info.size(); ++i) info[i] = static_cast<uint8_t>(0x40 + i);
  const Bytes block = concat({{0x80, 0, 0, 34}, info});
  // The box size 50 is 8 of header, 4 of version and flags, and the 38-byte block; the fourth form
  // keeps the version and flags but not the header.
  for (const Bytes& cookie : {info, block, concat({{'f', 'L', 'a', 'C'}, block}), concat({{0, 0, 0, 0}, block}),
                              concat({{0, 0, 0, 50, 'd', 'f', 'L', 'a', 0, 0, 0, 0}, block})}) {
    Bytes out;
    ASSERT_TRUE(flacStreamInfoFromCookie(cookie, out));
    EXPECT_EQ(out, info);
  }
  Bytes wrongType = block;
  wrongType[0] = 0x84;  // a VORBIS_COMMENT block
  for (const Bytes& cookie :
       {Bytes{}, Bytes(info.begin(), info.begin() + 33), wrongType, Bytes(block.begin(), block.begin() + 37)}) {
    Bytes out;
    EXPECT_FALSE(flacStreamInfoFromCookie(cookie, out)) << cookie.size();
  }
}

TEST(MagicCookie, FormatsWithoutConfigurationIgnoreTheirCookie) {
  // Starts non-empty, so the check below proves old contents are cleared.
  Bytes out = {1};
  EXPECT_TRUE(extradataFromCookie(kAudioFormatMPEGLayer3, Bytes{9, 9, 9}, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace audiotoolbox::converter
