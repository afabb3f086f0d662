// Audio file services: open a file, ask for its properties, read its packets.
//
//   AudioFileID file;
//   OSStatus s = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
//   AudioStreamBasicDescription format; UInt32 size = sizeof format;
//   s = AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format);
//   UInt32 bytes = sizeof buffer, packets = 64;
//   s = AudioFileReadPacketData(file, false, &bytes, descriptions, firstPacket, &packets, buffer);
//   AudioFileClose(file);
#pragma once

#include "platform/audiotoolbox/core_audio_types.h"
#include "platform/foundation/core_foundation/cf_url.h"

typedef struct OpaqueAudioFileID* AudioFileID;
typedef UInt32 AudioFileTypeID;
typedef UInt32 AudioFilePropertyID;
typedef SInt8 AudioFilePermissions;

enum : AudioFilePermissions {
  kAudioFileReadPermission = 0x01,
  kAudioFileWritePermission = 0x02,
  kAudioFileReadWritePermission = 0x03,
};

enum : AudioFileTypeID {
  kAudioFileAIFFType = fourCharCode("AIFF"),
  kAudioFileAIFCType = fourCharCode("AIFC"),
  kAudioFileWAVEType = fourCharCode("WAVE"),
  kAudioFileRF64Type = fourCharCode("RF64"),
  kAudioFileMP3Type = fourCharCode("MPG3"),
  kAudioFileMP2Type = fourCharCode("MPG2"),
  kAudioFileMP1Type = fourCharCode("MPG1"),
  kAudioFileAC3Type = fourCharCode("ac-3"),
  kAudioFileAAC_ADTSType = fourCharCode("adts"),
  kAudioFileMPEG4Type = fourCharCode("mp4f"),
  kAudioFileM4AType = fourCharCode("m4af"),
  kAudioFileM4BType = fourCharCode("m4bf"),
  kAudioFileCAFType = fourCharCode("caff"),
  kAudioFile3GPType = fourCharCode("3gpp"),
  kAudioFileFLACType = fourCharCode("flac"),
};

enum : OSStatus {
  kAudioFileUnspecifiedError = static_cast<OSStatus>(fourCharCode("wht?")),
  kAudioFileUnsupportedFileTypeError = static_cast<OSStatus>(fourCharCode("typ?")),
  kAudioFileUnsupportedDataFormatError = static_cast<OSStatus>(fourCharCode("fmt?")),
  kAudioFileUnsupportedPropertyError = static_cast<OSStatus>(fourCharCode("pty?")),
  kAudioFileBadPropertySizeError = static_cast<OSStatus>(fourCharCode("!siz")),
  kAudioFilePermissionsError = static_cast<OSStatus>(fourCharCode("prm?")),
  kAudioFileNotOptimizedError = static_cast<OSStatus>(fourCharCode("optm")),
  kAudioFileInvalidChunkError = static_cast<OSStatus>(fourCharCode("chk?")),
  kAudioFileDoesNotAllow64BitDataSizeError = static_cast<OSStatus>(fourCharCode("off?")),
  kAudioFileInvalidPacketOffsetError = static_cast<OSStatus>(fourCharCode("pck?")),
  kAudioFileInvalidPacketDependencyError = static_cast<OSStatus>(fourCharCode("dep?")),
  kAudioFileInvalidFileError = static_cast<OSStatus>(fourCharCode("dta?")),
  kAudioFileOperationNotSupportedError = static_cast<OSStatus>(fourCharCode("op??")),
  kAudioFileNotOpenError = -38,
  kAudioFileEndOfFileError = -39,
  kAudioFilePositionError = -40,
  kAudioFileFileNotFoundError = -43,
};

enum : AudioFilePropertyID {
  kAudioFilePropertyFileFormat = fourCharCode("ffmt"),
  kAudioFilePropertyDataFormat = fourCharCode("dfmt"),
  kAudioFilePropertyIsOptimized = fourCharCode("optm"),
  kAudioFilePropertyMagicCookieData = fourCharCode("mgic"),
  kAudioFilePropertyAudioDataByteCount = fourCharCode("bcnt"),
  kAudioFilePropertyAudioDataPacketCount = fourCharCode("pcnt"),
  kAudioFilePropertyMaximumPacketSize = fourCharCode("psze"),
  kAudioFilePropertyDataOffset = fourCharCode("doff"),
  kAudioFilePropertyChannelLayout = fourCharCode("cmap"),
  kAudioFilePropertyPacketTableInfo = fourCharCode("pnfo"),
  kAudioFilePropertyPacketSizeUpperBound = fourCharCode("pkub"),
  kAudioFilePropertyEstimatedDuration = fourCharCode("edur"),
  kAudioFilePropertyBitRate = fourCharCode("brat"),
  kAudioFilePropertySourceBitDepth = fourCharCode("sbtd"),
  kAudioFilePropertyFrameToPacket = fourCharCode("frpk"),
  kAudioFilePropertyPacketToFrame = fourCharCode("pkfr"),
  kAudioFilePropertyPacketToByte = fourCharCode("pkby"),
  kAudioFilePropertyByteToPacket = fourCharCode("bypk"),
  // This layer's own, not the platform's: UInt32 1 when every packet was coded
  // at one bitrate (constant-size packets; MPEG audio whose Info header or
  // frame headers say so), 0 when the bitrate varies.
  kAudioFilePropertyLayerConstantBitRate = fourCharCode("cbr?"),
};

// Opens a file URL for reading. inFileTypeHint 0 recognises the type by content.
// -43 when the file does not exist; 'typ?' when no container recognises it.
OSStatus AudioFileOpenURL(CFURLRef inFileRef, AudioFilePermissions inPermissions, AudioFileTypeID inFileTypeHint,
                          AudioFileID* outAudioFile);
OSStatus AudioFileClose(AudioFileID inAudioFile);
OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32* outDataSize,
                                  UInt32* isWritable);
OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32* ioDataSize,
                              void* outPropertyData);
// Reads whole packets from inStartingPacket into outBuffer, at most *ioNumBytes
// bytes and *ioNumPackets packets, and writes back what it read; descriptions
// (when not null) carry offsets from the start of outBuffer. 0 packets at the end.
OSStatus AudioFileReadPacketData(AudioFileID inAudioFile, Boolean inUseCache, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions, SInt64 inStartingPacket,
                                 UInt32* ioNumPackets, void* outBuffer);
