// Audio file stream services: parse a container from bytes pushed in chunks of
// any size. Callbacks run synchronously inside AudioFileStreamParseBytes.
//
//   AudioFileStreamID parser;
//   AudioFileStreamOpen(me, onProperty, onPackets, 0, &parser);
//   AudioFileStreamParseBytes(parser, n, bytes, 0);   // onProperty/onPackets run here
//   AudioFileStreamClose(parser);
#pragma once

#include "platform/audiotoolbox/audio_file.h"

// Callers hold only a pointer to an undefined struct, so they can pass it on but not look inside.
typedef struct OpaqueAudioFileStreamID* AudioFileStreamID;
// The same underlying type as AudioFilePropertyID, which lets one piece of code read properties
// from a file or a stream.
typedef UInt32 AudioFileStreamPropertyID;
typedef UInt32 AudioFileStreamPropertyFlags;
typedef UInt32 AudioFileStreamParseFlags;

// Separate bits, exchanged through the listener's ioFlags; both set together read 3.
enum : AudioFileStreamPropertyFlags {
  kAudioFileStreamPropertyFlag_PropertyIsCached = 1,
  kAudioFileStreamPropertyFlag_CacheProperty = 2,
};

// A bit for the inFlags argument of AudioFileStreamParseBytes, for data that does not follow on
// from the bytes parsed before.
enum : AudioFileStreamParseFlags {
  kAudioFileStreamParseFlag_Discontinuity = 1,
};

// Properties that AudioFile also has carry the same code there, such as 'dfmt' for the data
// format. The format probe passes AudioFile's constants to a stream, so the two lists must stay in
// step.
enum : AudioFileStreamPropertyID {
  kAudioFileStreamProperty_ReadyToProducePackets = fourCharCode("redy"),
  kAudioFileStreamProperty_FileFormat = fourCharCode("ffmt"),
  kAudioFileStreamProperty_DataFormat = fourCharCode("dfmt"),
  kAudioFileStreamProperty_FormatList = fourCharCode("flst"),
  kAudioFileStreamProperty_MagicCookieData = fourCharCode("mgic"),
  kAudioFileStreamProperty_AudioDataByteCount = fourCharCode("bcnt"),
  kAudioFileStreamProperty_AudioDataPacketCount = fourCharCode("pcnt"),
  kAudioFileStreamProperty_MaximumPacketSize = fourCharCode("psze"),
  kAudioFileStreamProperty_DataOffset = fourCharCode("doff"),
  kAudioFileStreamProperty_ChannelLayout = fourCharCode("cmap"),
  kAudioFileStreamProperty_PacketToFrame = fourCharCode("pkfr"),
  kAudioFileStreamProperty_FrameToPacket = fourCharCode("frpk"),
  kAudioFileStreamProperty_PacketTableInfo = fourCharCode("pnfo"),
  kAudioFileStreamProperty_PacketSizeUpperBound = fourCharCode("pkub"),
  kAudioFileStreamProperty_AverageBytesPerPacket = fourCharCode("abpp"),
  kAudioFileStreamProperty_BitRate = fourCharCode("brat"),
};

// ASCII codes leave the sign bit clear, so these errors are positive numbers: compare with noErr
// rather than testing for a negative status.
enum : OSStatus {
  kAudioFileStreamError_UnsupportedFileType = static_cast<OSStatus>(fourCharCode("typ?")),
  kAudioFileStreamError_UnsupportedDataFormat = static_cast<OSStatus>(fourCharCode("fmt?")),
  kAudioFileStreamError_UnsupportedProperty = static_cast<OSStatus>(fourCharCode("pty?")),
  kAudioFileStreamError_BadPropertySize = static_cast<OSStatus>(fourCharCode("!siz")),
  kAudioFileStreamError_NotOptimized = static_cast<OSStatus>(fourCharCode("optm")),
  kAudioFileStreamError_InvalidPacketOffset = static_cast<OSStatus>(fourCharCode("pck?")),
  kAudioFileStreamError_InvalidFile = static_cast<OSStatus>(fourCharCode("dta?")),
  // This code and 'more', 'nope' and 'dsc!' have no counterpart among the AudioFile errors.
  kAudioFileStreamError_ValueUnknown = static_cast<OSStatus>(fourCharCode("unk?")),
  kAudioFileStreamError_DataUnavailable = static_cast<OSStatus>(fourCharCode("more")),
  kAudioFileStreamError_IllegalOperation = static_cast<OSStatus>(fourCharCode("nope")),
  kAudioFileStreamError_UnspecifiedError = static_cast<OSStatus>(fourCharCode("wht?")),
  kAudioFileStreamError_DiscontinuityCantRecover = static_cast<OSStatus>(fourCharCode("dsc!")),
};

// The listener is told which property, not its value, which it can fetch with
// AudioFileStreamGetProperty. It returns nothing, so a failure inside it has to be recorded
// through inClientData.
typedef void (*AudioFileStream_PropertyListenerProc)(void* inClientData, AudioFileStreamID inAudioFileStream,
                                                     AudioFileStreamPropertyID inPropertyID,
                                                     AudioFileStreamPropertyFlags* ioFlags);
// inPacketDescriptions is null for formats with constant packet size.
typedef void (*AudioFileStream_PacketsProc)(void* inClientData, UInt32 inNumberBytes, UInt32 inNumberPackets,
                                            const void* inInputData,
                                            AudioStreamPacketDescription* inPacketDescriptions);

// inClientData is handed to both callbacks. The stream must be closed with AudioFileStreamClose.
OSStatus AudioFileStreamOpen(void* inClientData, AudioFileStream_PropertyListenerProc inPropertyListenerProc,
                             AudioFileStream_PacketsProc inPacketsProc, AudioFileTypeID inFileTypeHint,
                             AudioFileStreamID* outAudioFileStream);
// The size is 32 bits wide, so larger input has to be split over several calls on the same stream.
OSStatus AudioFileStreamParseBytes(AudioFileStreamID inAudioFileStream, UInt32 inDataByteSize, const void* inData,
                                   AudioFileStreamParseFlags inFlags);
// Gives the size to allocate before reading a property of varying length, such as the magic
// cookie.
OSStatus AudioFileStreamGetPropertyInfo(AudioFileStreamID inAudioFileStream, AudioFileStreamPropertyID inPropertyID,
                                        UInt32* outPropertyDataSize, Boolean* outWritable);
// ioPropertyDataSize holds the room at outPropertyData on entry and the size written on return, so
// set it again before each call.
OSStatus AudioFileStreamGetProperty(AudioFileStreamID inAudioFileStream, AudioFileStreamPropertyID inPropertyID,
                                    UInt32* ioPropertyDataSize, void* outPropertyData);
// The handle must not be used afterwards.
OSStatus AudioFileStreamClose(AudioFileStreamID inAudioFileStream);
