// The audio converter services' C functions over OpaqueAudioConverter. No
// exception leaves them: every failure is a status.
#include "platform/audiotoolbox/audio_converter.h"

#include <new>

#include "platform/audiotoolbox/converter/converter.h"

using audiotoolbox::converter::kConverterParamError;

namespace {

// Runs a body and turns whatever it throws into a status, so that no exception unwinds into a C
// caller. Running out of memory and every other exception give the same code.
template <typename Body>
OSStatus guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kAudioConverterErr_UnspecifiedError;
  } catch (...) {
    return kAudioConverterErr_UnspecifiedError;
  }
}

}  // namespace

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter) {
  if (inSourceFormat == nullptr || inDestinationFormat == nullptr || outAudioConverter == nullptr) {
    return kConverterParamError;
  }
  *outAudioConverter = nullptr;
  return guarded([&] {
    std::unique_ptr<OpaqueAudioConverter> converter;
    const OSStatus status = OpaqueAudioConverter::create(*inSourceFormat, *inDestinationFormat, converter);
    // Ownership passes to the caller only on success, to be ended by AudioConverterDispose; on
    // failure the output stays null.
    if (status == noErr) *outAudioConverter = converter.release();
    return status;
  });
}

OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter) {
  if (inAudioConverter == nullptr) return kConverterParamError;
  delete inAudioConverter;
  return noErr;
}

// Drops buffered input, decoded frames and resampler state but keeps the magic cookie, so the
// converter can start on new input without being set up again.
OSStatus AudioConverterReset(AudioConverterRef inAudioConverter) {
  if (inAudioConverter == nullptr) return kConverterParamError;
  inAudioConverter->reset();
  return noErr;
}

OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter, AudioConverterPropertyID inPropertyID,
                                   UInt32 inPropertyDataSize, const void* inPropertyData) {
  if (inAudioConverter == nullptr) return kConverterParamError;
  // The cookie is the only property that can be set; the others are refused, the resampler quality
  // included.
  if (inPropertyID != kAudioConverterDecompressionMagicCookie) return kAudioConverterErr_PropertyNotSupported;
  // Setting a cookie also resets the converter and reopens its decoder. A size of 0 clears the
  // earlier cookie.
  return guarded([&] { return inAudioConverter->setMagicCookie(inPropertyData, inPropertyDataSize); });
}

OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter, AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData) {
  if (inAudioConverter == nullptr) return kConverterParamError;
  // Needs no guard: it copies a description or a size into the caller's memory and allocates
  // nothing.
  return inAudioConverter->getProperty(inPropertyID, ioPropertyDataSize, outPropertyData);
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData, UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription) {
  if (inAudioConverter == nullptr) return kConverterParamError;
  return guarded([&] {
    // The output is linear PCM, so outPacketDescription is not filled in. If the input procedure
    // returns an error, that status comes back along with the count of frames already produced;
    // after an exception the count is 0, as fill clears it first.
    return inAudioConverter->fill(inInputDataProc, inInputDataProcUserData, ioOutputDataPacketSize, outOutputData);
  });
}
