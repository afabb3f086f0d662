/*
 * Turns an audio file into the three things a converter needs: a stream description, a cookie and
 * the list of packets. demuxFile lets libavformat parse the container, maps the codec id to a
 * platform format, and rewraps the codec's extradata in the form the platform expects for AAC,
 * ALAC and FLAC. Codecs without a case of their own are described as linear PCM by pcmSource.
 * Packet bytes are copied out unchanged and in file order.
 */
#include "platform/audiotoolbox/converter/demuxed_file.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace audiotoolbox::converter::testing {
namespace {

void appendBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// An MPEG-4 ES descriptor around an AudioSpecificConfig, as MP4 and CAF carry
// the AAC cookie.
std::vector<uint8_t> esDescriptor(const uint8_t* config, size_t size) {
  // Descriptors nest, each a tag, a one-byte length and a body, so they are built from the inside
  // out. A 2-byte config gives a 4-byte inner part, a decoder config of length 13 + 4 = 17 (19
  // bytes in all), and an outer length of 3 + 19 + 3 = 25. A single length byte carries 7 bits of
  // size, so the outer length must stay at or below 127.
  std::vector<uint8_t> specific = {0x05, static_cast<uint8_t>(size)};
  specific.insert(specific.end(), config, config + size);
  std::vector<uint8_t> decoderConfig = {
      0x04, static_cast<uint8_t>(13 + specific.size()), 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  decoderConfig.insert(decoderConfig.end(), specific.begin(), specific.end());
  std::vector<uint8_t> es = {0x03, static_cast<uint8_t>(3 + decoderConfig.size() + 3), 0, 1, 0};
  es.insert(es.end(), decoderConfig.begin(), decoderConfig.end());
  es.insert(es.end(), {0x06, 0x01, 0x02});  // SLConfigDescriptor
  return es;
}

AudioStreamBasicDescription pcmSource(const AVCodecParameters& p) {
  AudioStreamBasicDescription f{};
  f.mFormatID = kAudioFormatLinearPCM;
  f.mSampleRate = p.sample_rate;
  f.mChannelsPerFrame = static_cast<UInt32>(p.ch_layout.nb_channels);
  f.mFramesPerPacket = 1;
  const AVCodecID id = p.codec_id;
  UInt32 bits = static_cast<UInt32>(av_get_bits_per_sample(id));
  f.mBitsPerChannel = bits;
  f.mBytesPerFrame = f.mBytesPerPacket = bits / 8 * f.mChannelsPerFrame;
  const char* name = avcodec_get_name(id);
  // Matching at the start of the name tells the sample kind: pcm_f32le is float, pcm_u8 unsigned,
  // and anything else counts as signed.
  const bool isFloat = std::strstr(name, "pcm_f") == name;
  const bool isUnsigned = std::strstr(name, "pcm_u") == name;
  const bool big = std::strstr(name, "be") != nullptr;
  // Byte order has no meaning for samples of one byte, so the big-endian flag is set only above 8
  // bits.
  f.mFormatFlags = kAudioFormatFlagIsPacked | (isFloat ? UInt32{kAudioFormatFlagIsFloat} : 0u) |
                   (!isFloat && !isUnsigned ? UInt32{kAudioFormatFlagIsSignedInteger} : 0u) |
                   (big && bits > 8 ? UInt32{kAudioFormatFlagIsBigEndian} : 0u);
  return f;
}

}  // namespace

std::optional<Demuxed> demuxFile(const std::string& path) {
  Demuxed out;
  AVFormatContext* context = nullptr;
  // Failure to open is the one case reported as nullopt.
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  avformat_find_stream_info(context, nullptr);
  const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecParameters& p = *context->streams[index]->codecpar;
  AudioStreamBasicDescription& f = out.format;
  f.mSampleRate = p.sample_rate;
  f.mChannelsPerFrame = static_cast<UInt32>(p.ch_layout.nb_channels);
  switch (p.codec_id) {
    case AV_CODEC_ID_MP3:
      f.mFormatID = kAudioFormatMPEGLayer3;
      f.mFramesPerPacket = 1152;
      break;
    case AV_CODEC_ID_MP2:
      f.mFormatID = kAudioFormatMPEGLayer2;
      f.mFramesPerPacket = 1152;
      break;
    case AV_CODEC_ID_MP1:
      f.mFormatID = kAudioFormatMPEGLayer1;
      f.mFramesPerPacket = 384;
      break;
    case AV_CODEC_ID_AAC:
      f.mFormatID = kAudioFormatMPEG4AAC;
      f.mFramesPerPacket = 1024;
      if (p.extradata_size > 0) out.cookie = esDescriptor(p.extradata, static_cast<size_t>(p.extradata_size));
      break;
    case AV_CODEC_ID_ALAC:
      f.mFormatID = kAudioFormatAppleLossless;
      f.mFramesPerPacket = 4096;
      // The platform's ALAC cookie is the bare specific config that follows the atom header.
      if (p.extradata_size >= 36) out.cookie.assign(p.extradata + 12, p.extradata + 36);
      break;
    case AV_CODEC_ID_FLAC:
      f.mFormatID = kAudioFormatFLAC;
      // The STREAMINFO metadata block, header included.
      if (p.extradata_size >= 34) {
        // The block header is one flag bit for the last block, a 7-bit type of 0 for STREAMINFO
        // and a 24-bit length, giving the bytes 80 00 00 22 and a cookie of 38 bytes.
        appendBe32(out.cookie, 0x80000000u | 34u);
        out.cookie.insert(out.cookie.end(), p.extradata, p.extradata + 34);
      }
      break;
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_ALAW:
      f.mFormatID = p.codec_id == AV_CODEC_ID_PCM_MULAW ? kAudioFormatULaw : kAudioFormatALaw;
      f.mFramesPerPacket = 1;
      f.mBitsPerChannel = 8;
      // Each sample takes one byte, so a frame has as many bytes as channels: 2 for stereo.
      f.mBytesPerFrame = f.mBytesPerPacket = f.mChannelsPerFrame;
      break;
    default:
      // Replaces the whole description, which is why pcmSource sets the rate and channel count
      // again.
      f = pcmSource(p);
      break;
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(context, packet) >= 0) {
    // The bytes are copied because the unref below gives up the packet's buffer. Packets of other
    // streams, such as cover art, are skipped.
    if (packet->stream_index == index) out.packets.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&context);
  return out;
}

}  // namespace audiotoolbox::converter::testing
