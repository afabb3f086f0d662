// Audio converter services: decode packets to linear PCM and convert PCM
// between sample formats, rates and channel counts. The converter pulls its
// input through a procedure that runs synchronously inside the fill call.
//
//   AudioConverterRef converter;
//   AudioConverterNew(&source, &pcm, &converter);
//   AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie, size, cookie);
//   UInt32 frames = capacity / pcm.mBytesPerFrame;
//   AudioConverterFillComplexBuffer(converter, inputProc, me, &frames, &bufferList, nullptr);
//   AudioConverterDispose(converter);
#pragma once

#include "platform/audiotoolbox/core_audio_types.h"

typedef struct OpaqueAudioConverter* AudioConverterRef;
typedef UInt32 AudioConverterPropertyID;

enum : AudioConverterPropertyID {
  kAudioConverterPropertyMinimumInputBufferSize = fourCharCode("mibs"),
  kAudioConverterPropertyMinimumOutputBufferSize = fourCharCode("mobs"),
  kAudioConverterPropertyMaximumInputPacketSize = fourCharCode("xips"),
  kAudioConverterPropertyMaximumOutputPacketSize = fourCharCode("xops"),
  kAudioConverterCurrentInputStreamDescription = fourCharCode("acid"),
  kAudioConverterCurrentOutputStreamDescription = fourCharCode("acod"),
  kAudioConverterDecompressionMagicCookie = fourCharCode("dmgc"),
  kAudioConverterSampleRateConverterQuality = fourCharCode("srcq"),
};

enum : OSStatus {
  kAudioConverterErr_FormatNotSupported = static_cast<OSStatus>(fourCharCode("fmt?")),
  kAudioConverterErr_OperationNotSupported = static_cast<OSStatus>(fourCharCode("op??")),
  kAudioConverterErr_PropertyNotSupported = static_cast<OSStatus>(fourCharCode("prop")),
  kAudioConverterErr_InvalidInputSize = static_cast<OSStatus>(fourCharCode("insz")),
  kAudioConverterErr_InvalidOutputSize = static_cast<OSStatus>(fourCharCode("otsz")),
  kAudioConverterErr_UnspecifiedError = static_cast<OSStatus>(fourCharCode("what")),
  kAudioConverterErr_BadPropertySizeError = static_cast<OSStatus>(fourCharCode("!siz")),
  kAudioConverterErr_RequiresPacketDescriptionsError = static_cast<OSStatus>(fourCharCode("!pkd")),
  kAudioConverterErr_InputSampleRateOutOfRange = static_cast<OSStatus>(fourCharCode("!isr")),
  kAudioConverterErr_OutputSampleRateOutOfRange = static_cast<OSStatus>(fourCharCode("!osr")),
};

// Sets *ioNumberDataPackets (0 ends the input), points ioData's one buffer at
// the packets and, for formats with descriptions, *outDataPacketDescription at
// theirs. A non-zero status stops the fill, which returns it.
typedef OSStatus (*AudioConverterComplexInputDataProc)(AudioConverterRef inAudioConverter, UInt32* ioNumberDataPackets,
                                                       AudioBufferList* ioData,
                                                       AudioStreamPacketDescription** outDataPacketDescription,
                                                       void* inUserData);

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter);
OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter);
OSStatus AudioConverterReset(AudioConverterRef inAudioConverter);
OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter, AudioConverterPropertyID inPropertyID,
                                   UInt32 inPropertyDataSize, const void* inPropertyData);
OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter, AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData);
// Fills outOutputData with up to *ioOutputDataPacketSize PCM frames and writes
// back how many it produced (0 at the end of the input).
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData, UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);
