// The converter behind AudioConverterRef: a decoder for the source format
// (libavcodec, or libmpg123 for an MPEG audio layer where it is the faster
// decoder: mpeg_decoder.h), then either our packer (same rate and channel
// count) or libswresample (rate or channel change) writing into the caller's
// buffer.
//
// Input is pulled through the caller's input procedure only when the decoder
// has nothing left to give. The procedure's batch is read in place; each
// packet is handed to the decoder one at a time (constant-size packets, PCM
// and the companding laws, as one block). 0 packets ends the input: the
// decoder and the resampler are drained, and once everything has been
// delivered the converter starts afresh, so a later fill pulls input again.
// Every decoded frame is returned: encoder delay and padding are not trimmed.
#pragma once

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libswresample/swresample.h>
}

#include "platform/audiotoolbox/audio_converter.h"
#include "platform/audiotoolbox/converter/format_mapping.h"
#include "platform/audiotoolbox/converter/mpeg_decoder.h"
#include "platform/audiotoolbox/converter/packet_decoder.h"

namespace audiotoolbox::converter {

// The platform's general parameter error.
inline constexpr OSStatus kConverterParamError = -50;

struct ResamplerDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

}  // namespace audiotoolbox::converter

struct OpaqueAudioConverter {
 public:
  // Fails with 'fmt?' for a pair of formats it cannot convert.
  static OSStatus create(const AudioStreamBasicDescription& source, const AudioStreamBasicDescription& target,
                         std::unique_ptr<OpaqueAudioConverter>& converter);
  // The same with MPEG audio read by `mpegDecoder` ('fmt?' when this build lacks it).
  static OSStatus create(const AudioStreamBasicDescription& source, const AudioStreamBasicDescription& target,
                         audiotoolbox::converter::MpegDecoder mpegDecoder,
                         std::unique_ptr<OpaqueAudioConverter>& converter);

  // Takes the codec configuration from a container's magic cookie and opens
  // the decoder with it, so a refused cookie is reported here.
  OSStatus setMagicCookie(const void* cookie, UInt32 size);
  OSStatus getProperty(AudioConverterPropertyID property, UInt32* ioSize, void* out) const;

  OSStatus fill(AudioConverterComplexInputDataProc proc, void* userData, UInt32* ioFrames, AudioBufferList* out);
  // Drops everything held: the input batch, decoder state, resampler state.
  void reset();

 private:
  OpaqueAudioConverter(const AudioStreamBasicDescription& source, const AudioStreamBasicDescription& target,
                       AVCodecID codec, audiotoolbox::converter::PcmTarget pcm,
                       audiotoolbox::converter::MpegDecoder mpegDecoder);

  enum class Next { kFrame, kEnd, kError };

  OSStatus openDecoder();
  // Makes frame_ the next decoded frame, pulling input as needed.
  Next decodeNextFrame(AudioConverterComplexInputDataProc proc, void* userData, OSStatus& status);
  OSStatus pullInput(AudioConverterComplexInputDataProc proc, void* userData);
  // Sends the next packet of the current batch; false when the batch is used up.
  bool sendNextPacket(OSStatus& status);
  bool frameNeedsResampler(const audiotoolbox::converter::DecodedFrame& frame) const;
  // Whether libswresample can write the target format itself (16 or 32 bits,
  // little-endian); otherwise it writes 32-bit samples that the packer narrows.
  bool resamplerWritesTarget() const;
  OSStatus configureResampler(const audiotoolbox::converter::DecodedFrame& frame);
  // Gives the resampler `inFrames` frames of `in` (`flush`: the end of the
  // input) and writes up to `frames` frames to `out`, the rest to pending_.
  OSStatus runResampler(uint8_t* out, int frames, const uint8_t* const* in, int inFrames, bool flush, int& written);
  int deliverPending(uint8_t* out, int frames);
  // Writes up to `frames` frames of frame_ to `out`, through the resampler when needed.
  OSStatus writeFromFrame(uint8_t* out, int frames, int& written);

  AudioStreamBasicDescription source_;
  AudioStreamBasicDescription target_;
  AVCodecID codec_;
  audiotoolbox::converter::PcmTarget pcm_;
  audiotoolbox::converter::MpegDecoder mpegDecoder_;
  std::vector<uint8_t> extradata_;

  std::unique_ptr<audiotoolbox::converter::PacketDecoder> decoder_;
  audiotoolbox::converter::DecodedFrame frame_;  // the decoder's current frame, while frameValid_
  int frameOffset_ = 0;                          // frames of frame_ already written
  bool frameValid_ = false;

  // The batch the input procedure handed over, read in place until used up.
  const uint8_t* batchData_ = nullptr;
  UInt32 batchBytes_ = 0;
  UInt32 batchPackets_ = 0;
  UInt32 batchNext_ = 0;
  const AudioStreamPacketDescription* batchDescriptions_ = nullptr;
  bool inputEnded_ = false;  // the procedure gave 0 packets; the decoder drains
  bool drainSent_ = false;
  bool decoderDrained_ = false;
  int consecutiveErrors_ = 0;

  std::unique_ptr<SwrContext, audiotoolbox::converter::ResamplerDeleter> resampler_;
  int resamplerInRate_ = 0;
  int resamplerInChannels_ = 0;
  AVSampleFormat resamplerInFormat_ = AV_SAMPLE_FMT_NONE;
  bool resamplerFlushed_ = false;
  std::vector<int32_t> scratch_;  // resampler output that cannot go straight to the caller
  std::vector<uint8_t> pending_;  // converted frames in the target format, not yet delivered
  size_t pendingOffset_ = 0;      // bytes of pending_ already delivered
};
