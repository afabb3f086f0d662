/*
 * Packs decoded samples into interleaved integer PCM through templates that fix the sample format,
 * layout, width and byte order at compile time, so the inner loop makes no format decisions.
 * packSamples first offers the work to packFloatTo16, and if that declines, it picks the
 * instantiation by source format and packTo picks it by target width. Integer sources are brought
 * to a 32-bit scale and then shifted down, while float sources are quantized straight to the
 * target width. No state is kept between calls, so one frame may be packed in several pieces by
 * moving firstFrame and the output pointer.
 */
#include "platform/audiotoolbox/converter/pcm_packer.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/audiotoolbox/converter/float_to_s16.h"

namespace audiotoolbox::converter {
namespace {

// Reads one sample: integer sources as full-scale int32, float sources as is.
template <AVSampleFormat F>
struct Sample;
template <>
struct Sample<AV_SAMPLE_FMT_U8> {
  using Type = uint8_t;
  // Computed in unsigned arithmetic so the wrap below 0x80 is well defined: 0 becomes 0x80000000
  // (the lowest int32), 0x80 becomes 0, and 0xff becomes 0x7f000000.
  static int32_t value(uint8_t v) { return static_cast<int32_t>((uint32_t{v} - 0x80u) << 24); }
};
template <>
struct Sample<AV_SAMPLE_FMT_S16> {
  using Type = int16_t;
  // The shift is done on the unsigned value so a negative sample is not shifted left as a signed
  // one: -2 becomes 0xfffe0000.
  static int32_t value(int16_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }
};
template <>
struct Sample<AV_SAMPLE_FMT_S32> {
  using Type = int32_t;
  static int32_t value(int32_t v) { return v; }
};
template <>
struct Sample<AV_SAMPLE_FMT_S64> {
  using Type = int64_t;
  // Keeps the upper half of the sample; the lower 32 bits are dropped, even for 32-bit output.
  static int32_t value(int64_t v) { return static_cast<int32_t>(v >> 32); }
};
template <>
struct Sample<AV_SAMPLE_FMT_FLT> {
  using Type = float;
  static double value(float v) { return v; }
};
template <>
struct Sample<AV_SAMPLE_FMT_DBL> {
  using Type = double;
  static double value(double v) { return v; }
};

template <int Bits>
int32_t narrow(int32_t full) {
  // The sign is carried down by the arithmetic shift: at 16 bits 0x12345678 gives 0x1234, and -1
  // stays -1 at every width. For 32 bits the shift is zero.
  return full >> (32 - Bits);
}

// Float to integer as libswresample does it: lrintf for up to 16 bits,
// llrint beyond, then a clip to the target's range.
template <int Bits, typename Float>
int32_t quantize(Float v) {
  // The limits are 64-bit because the scaled value can lie outside int32 before the clip. At 16
  // bits they are 32767 and -32768.
  constexpr int64_t top = (int64_t{1} << (Bits - 1)) - 1;
  constexpr int64_t bottom = -(int64_t{1} << (Bits - 1));
  int64_t q;
  if constexpr (std::is_same_v<Float, float>) {
    // Ties follow the current rounding mode, by default to the even neighbour, so 1.5 / 32768 at
    // 16 bits gives 2 and 2.5 / 32768 also gives 2.
    q = Bits <= 16 ? lrintf(v * static_cast<float>(int64_t{1} << (Bits - 1)))
                   : llrintf(v * static_cast<float>(int64_t{1} << (Bits - 1)));
  } else {
    q = llrint(v * static_cast<double>(int64_t{1} << (Bits - 1)));
  }
  // The clip must come before the cast: 1.0 at 32 bits scales to 2147483648, one more than int32
  // holds, and is stored as 2147483647.
  return static_cast<int32_t>(q < bottom ? bottom : (q > top ? top : q));
}

// Writes the low Bits / 8 bytes of v, so v must already be in the target's range; higher bits are
// discarded.
template <int Bits, bool BigEndian>
void store(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  if constexpr (Bits == 8) {
    p[0] = static_cast<uint8_t>(u);
  } else if constexpr (BigEndian) {
    // The most significant byte goes first: for 24 bits the shifts are 16, 8 and 0, so 0x123456 is
    // written as 12 34 56.
    for (int i = 0; i < Bits / 8; ++i) p[i] = static_cast<uint8_t>(u >> (Bits - 8 - 8 * i));
  } else if constexpr (Bits == 24) {
    // There is no three-byte integer type to copy from, so the bytes are written one by one,
    // lowest first.
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
  } else {
    using Word = std::conditional_t<Bits == 16, uint16_t, uint32_t>;
    const auto w = static_cast<Word>(u);
    // A copy rather than a store through a Word pointer, because the output pointer need not be
    // aligned for Word.
    std::memcpy(p, &w, sizeof w);  // the layer runs on little-endian machines only
  }
}

template <AVSampleFormat F, bool Planar, int Bits, bool BigEndian>
void pack(const DecodedSamples& in, int firstFrame, int frames, uint8_t* out) {
  using Type = typename Sample<F>::Type;
  const int channels = in.channels;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // Planar data is indexed by frame within the channel's own plane. Interleaved data has
      // everything in plane 0, so with two channels, frame 3 of channel 1 is at index 7.
      const Type raw = Planar ? reinterpret_cast<const Type*>(in.planes[c])[firstFrame + f]
                              : reinterpret_cast<const Type*>(in.planes[0])[(firstFrame + f) * channels + c];
      int32_t v;
      if constexpr (std::is_floating_point_v<Type>) {
        v = quantize<Bits>(raw);
      } else {
        v = narrow<Bits>(Sample<F>::value(raw));
      }
      store<Bits, BigEndian>(out, v);
      out += Bits / 8;
    }
  }
}

// Turns the run-time width and byte order into template arguments. A width other than 8, 16 or 24
// is written as four bytes per sample, and the output must have room for that.
template <AVSampleFormat F, bool Planar>
void packTo(const DecodedSamples& in, int firstFrame, int frames, const PcmTarget& target, uint8_t* out) {
  const bool big = target.bigEndian;
  switch (target.bitsPerSample) {
    case 8:
      // Byte order has no meaning for single-byte samples, so the big-endian flag is ignored here.
      return pack<F, Planar, 8, false>(in, firstFrame, frames, out);
    case 16:
      return big ? pack<F, Planar, 16, true>(in, firstFrame, frames, out)
                 : pack<F, Planar, 16, false>(in, firstFrame, frames, out);
    case 24:
      return big ? pack<F, Planar, 24, true>(in, firstFrame, frames, out)
                 : pack<F, Planar, 24, false>(in, firstFrame, frames, out);
    default:
      return big ? pack<F, Planar, 32, true>(in, firstFrame, frames, out)
                 : pack<F, Planar, 32, false>(in, firstFrame, frames, out);
  }
}

// The common case of lossy decoders (float samples, one or two channels) to
// 16-bit little-endian: the architecture's vector code, then the scalar rule
// for the frames it leaves.
bool packFloatTo16(const DecodedSamples& in, int firstFrame, int frames, const PcmTarget& target, uint8_t* out) {
  const bool planar = in.format == AV_SAMPLE_FMT_FLTP;
  // The conversion takes each channel as its own contiguous array, so interleaved float qualifies
  // only when mono. Declining happens before anything is written, which lets packSamples start
  // over with the general path.
  if ((!planar && in.format != AV_SAMPLE_FMT_FLT) || target.bitsPerSample != 16 || target.bigEndian ||
      (in.channels != 1 && in.channels != 2) || (!planar && in.channels != 1)) {
    return false;
  }
  const float* left = reinterpret_cast<const float*>(in.planes[0]) + firstFrame;
  const float* right = in.channels == 2 ? reinterpret_cast<const float*>(in.planes[1]) + firstFrame : nullptr;
  // The result is how many leading frames were converted; it may be less than asked for.
  const int f = internal::convertFloatToS16(left, right, frames, out);
  if (f < frames) {
    const DecodedSamples rest{in.format, in.planes, in.channels};
    if (planar) {
      // The output resumes after the frames already written, two bytes per sample: with two
      // channels and f = 8 that is 32 bytes in.
      pack<AV_SAMPLE_FMT_FLT, true, 16, false>(rest, firstFrame + f, frames - f, out + 2 * in.channels * f);
    } else {
      pack<AV_SAMPLE_FMT_FLT, false, 16, false>(rest, firstFrame + f, frames - f, out + 2 * f);
    }
  }
  return true;
}

}  // namespace

bool packSamples(const DecodedSamples& in, int firstFrame, int frames, const PcmTarget& target, uint8_t* out) {
  // Must come before the switch, whose float cases would otherwise take these inputs too.
  if (packFloatTo16(in, firstFrame, frames, target, out)) return true;
  switch (in.format) {
    case AV_SAMPLE_FMT_U8:
      packTo<AV_SAMPLE_FMT_U8, false>(in, firstFrame, frames, target, out);
      return true;
    // A planar format shares the sample reader of its interleaved twin; only the Planar argument
    // differs.
    case AV_SAMPLE_FMT_U8P:
      packTo<AV_SAMPLE_FMT_U8, true>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S16:
      packTo<AV_SAMPLE_FMT_S16, false>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S16P:
      packTo<AV_SAMPLE_FMT_S16, true>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S32:
      packTo<AV_SAMPLE_FMT_S32, false>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S32P:
      packTo<AV_SAMPLE_FMT_S32, true>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S64:
      packTo<AV_SAMPLE_FMT_S64, false>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_S64P:
      packTo<AV_SAMPLE_FMT_S64, true>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_FLT:
      packTo<AV_SAMPLE_FMT_FLT, false>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_FLTP:
      packTo<AV_SAMPLE_FMT_FLT, true>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_DBL:
      packTo<AV_SAMPLE_FMT_DBL, false>(in, firstFrame, frames, target, out);
      return true;
    case AV_SAMPLE_FMT_DBLP:
      packTo<AV_SAMPLE_FMT_DBL, true>(in, firstFrame, frames, target, out);
      return true;
    default:
      // Reached for AV_SAMPLE_FMT_NONE and other unlisted formats, with the output untouched.
      return false;
  }
}

}  // namespace audiotoolbox::converter
