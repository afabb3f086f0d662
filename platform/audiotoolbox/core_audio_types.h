// The audio records and format constants with the layout and meaning that the
// platform publishes for them.
//
//   AudioStreamBasicDescription pcm{};
//   pcm.mSampleRate = 44100; pcm.mFormatID = kAudioFormatLinearPCM;
//   pcm.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
//   pcm.mChannelsPerFrame = 2; pcm.mBitsPerChannel = 16;
//   pcm.mBytesPerFrame = pcm.mBytesPerPacket = 4; pcm.mFramesPerPacket = 1;
#pragma once

#include "platform/audiotoolbox/four_char_code.h"
#include "platform/foundation/core_foundation/cf_base.h"

// One stream's format. For constant-size packets mBytesPerPacket is their
// size; 0 means the packets vary and come with descriptions. mFramesPerPacket
// 0 means the frames per packet vary too.
struct AudioStreamBasicDescription {
  Float64 mSampleRate;  // frames per second
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// One packet within a buffer: its offset from the start of that buffer, its
// size, and its frame count when the format's frames per packet vary (else 0).
struct AudioStreamPacketDescription {
  SInt64 mStartOffset;  // bytes
  UInt32 mVariableFramesInPacket;
  UInt32 mDataByteSize;  // bytes
};
static_assert(sizeof(AudioStreamPacketDescription) == 16);

struct AudioBuffer {
  UInt32 mNumberChannels;  // interleaved channels in the buffer
  UInt32 mDataByteSize;    // bytes
  void* mData;
};

// A variable-length list: mBuffers holds mNumberBuffers entries.
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};

struct AudioFramePacketTranslation {
  SInt64 mFrame;
  SInt64 mPacket;
  UInt32 mFrameOffsetInPacket;  // frames into mPacket
};
static_assert(sizeof(AudioFramePacketTranslation) == 24);

// The frames of a file's packets that are audio: the encoder's priming frames
// come first and its remainder frames last; valid + priming + remainder is
// what all packets hold.
struct AudioFilePacketTableInfo {
  SInt64 mNumberValidFrames;
  SInt32 mPrimingFrames;
  SInt32 mRemainderFrames;
};
static_assert(sizeof(AudioFilePacketTableInfo) == 16);

// A null pointer or a value out of range where a call needs one.
enum : OSStatus { kAudio_ParamError = -50 };

typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

enum : AudioFormatID {
  kAudioFormatLinearPCM = fourCharCode("lpcm"),
  kAudioFormatAC3 = fourCharCode("ac-3"),
  kAudioFormatAppleIMA4 = fourCharCode("ima4"),
  kAudioFormatMPEG4AAC = fourCharCode("aac "),
  kAudioFormatMPEG4AAC_HE = fourCharCode("aach"),
  kAudioFormatMPEG4AAC_HE_V2 = fourCharCode("aacp"),
  kAudioFormatULaw = fourCharCode("ulaw"),
  kAudioFormatALaw = fourCharCode("alaw"),
  kAudioFormatMPEGLayer1 = fourCharCode(".mp1"),
  kAudioFormatMPEGLayer2 = fourCharCode(".mp2"),
  kAudioFormatMPEGLayer3 = fourCharCode(".mp3"),
  kAudioFormatAppleLossless = fourCharCode("alac"),
  kAudioFormatFLAC = fourCharCode("flac"),
  kAudioFormatOpus = fourCharCode("opus"),
};

enum : AudioFormatFlags {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsAlignedHigh = 1u << 4,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
  kAudioFormatFlagIsNonMixable = 1u << 6,
  kAudioFormatFlagsAreAllClear = 0x80000000u,

  kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
  kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
  kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
  kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
  kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh,
  kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
  kLinearPCMFormatFlagsSampleFractionShift = 7,

  // This layer runs on little-endian machines only.
  kAudioFormatFlagsNativeEndian = 0,

  // The source bit depth of lossless formats (ALAC, FLAC) in mFormatFlags.
  kAppleLosslessFormatFlag_16BitSourceData = 1,
  kAppleLosslessFormatFlag_20BitSourceData = 2,
  kAppleLosslessFormatFlag_24BitSourceData = 3,
  kAppleLosslessFormatFlag_32BitSourceData = 4,
};
