/*
 * Walks a chunked container one step at a time: the file header, then chunk headers, each leading
 * to a body read whole, a skip, or the audio. Subclasses interpret the bytes through the virtual
 * methods, while this code keeps the position and decides what to ask for next. Once beginAudio
 * has set up one of the two packet runs, useTable_ selects which of them delivers the packets. In
 * a scan, audio met before its description is remembered and announced by finishDeferred when the
 * chunks run out.
 */
#include "platform/audiotoolbox/file/parser/chunked_parser.h"

namespace layer::audio {

// Ends a scan that reached the last chunk. With no audio chunk noted, a known format is enough for
// success, with zero packets. Otherwise the description must be complete by now, and the packets
// are announced without bytes, since the walk has already passed them.
Step ChunkedParser::finishDeferred() {
  state_ = State::End;
  if (!deferred_) {
    return info_.hasFormat ? Step::done() : Step::failed(kAudioFileInvalidFileError);
  }
  if (!describesAudio()) return Step::failed(kAudioFileInvalidFileError);
  if (OSStatus s = beginAudio(nullptr, deferred_->start, deferred_->bytes)) return Step::failed(s);
  announceReady();
  if (useTable_) {
    tableRun_.announceAll(events());
  } else {
    constantRun_.announceAll(context());
  }
  return Step::done();
}

Step ChunkedParser::step(const uint8_t* data, size_t size, uint64_t offset, bool atEnd) {
  const Layout form = layout();
  switch (state_) {
    case State::FileHeader: {
      if (size < form.fileHeaderBytes) {
        return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(form.fileHeaderBytes);
      }
      if (OSStatus s = readFileHeader(data)) return Step::failed(s);
      state_ = State::ChunkHeader;
      return Step::consumed(form.fileHeaderBytes);
    }
    case State::ChunkHeader: {
      if (size < form.chunkHeaderBytes) {
        if (atEnd) return scanning() ? finishDeferred() : Step::done();
        return Step::needMore(form.chunkHeaderBytes);
      }
      chunk_ = readChunkHeader(data);
      chunkStart_ = offset + form.chunkHeaderBytes;
      ChunkRole role = roleOf(chunk_.id);
      if (role == ChunkRole::Audio) {
        state_ = State::AudioPrefix;
      } else if (role == ChunkRole::Read) {
        // The body must be held in memory in one piece before readChunk sees it, so it needs a
        // definite, bounded size.
        if (!chunk_.size || *chunk_.size > readLimit(chunk_.id)) return Step::failed(kAudioFileInvalidChunkError);
        std::optional<uint64_t> left = bytesAfter(chunkStart_);
        if (left && *chunk_.size > *left) return Step::failed(kAudioFileInvalidFileError);  // truncated header
        state_ = State::ChunkBody;
      } else {
        // A chunk that runs to the end leaves nothing after it.
        if (!chunk_.size) return scanning() ? finishDeferred() : Step::done();
        uint64_t skip = *chunk_.size + (form.padToEven ? (*chunk_.size & 1) : 0);
        if (skip > UINT64_MAX - form.chunkHeaderBytes) return Step::failed(kAudioFileInvalidChunkError);
        state_ = State::ChunkHeader;
        // The header has not been consumed yet, so the skip covers it too: an 8-byte header and a
        // padded 5-byte body give 8 + 6 = 14.
        return Step::skip(form.chunkHeaderBytes + skip);
      }
      return Step::consumed(form.chunkHeaderBytes);
    }
    case State::ChunkBody: {
      size_t bytes = static_cast<size_t>(*chunk_.size);
      size_t padded = bytes + (form.padToEven ? (bytes & 1) : 0);
      if (size < bytes) return atEnd ? Step::failed(kAudioFileInvalidFileError) : Step::needMore(bytes);
      if (OSStatus s = readChunk(chunk_.id, data, bytes)) return Step::failed(s);
      state_ = State::ChunkHeader;
      // Only the body was required to be present; a skip may reach past the given bytes, so a pad
      // byte that has not arrived is no obstacle.
      return Step::skip(padded);
    }
    case State::AudioPrefix: {
      size_t prefix = audioPrefixBytes();
      if (size < prefix) {
        if (atEnd) return scanning() ? finishDeferred() : Step::done();
        return Step::needMore(prefix);
      }
      uint64_t audioStart = chunkStart_ + prefix;
      std::optional<uint64_t> audioBytes;
      if (chunk_.size) audioBytes = *chunk_.size > prefix ? *chunk_.size - prefix : 0;
      if (!describesAudio()) {
        if (!scanning()) return Step::failed(missingDescription());
        // Describing chunks may follow: remember the audio, walk on.
        if (OSStatus s = notePrefix(data)) return Step::failed(s);
        deferred_ = Deferred{audioStart, audioBytes};
        if (!audioBytes) return finishDeferred();
        state_ = State::ChunkHeader;
        // The pad follows the whole chunk, so the parity of the chunk size counts, not that of the
        // audio bytes after the prefix.
        uint64_t skip = *audioBytes + (form.padToEven ? (*chunk_.size & 1) : 0);
        return Step::skip(prefix + skip);
      }
      if (OSStatus s = beginAudio(data, audioStart, audioBytes)) return Step::failed(s);
      announceReady();
      state_ = State::Audio;
      // A table already gives each packet's place, so a scan needs nothing more from the input. A
      // constant run goes on to the Audio state instead, where its step announces the packets.
      if (scanning() && useTable_) {
        tableRun_.announceAll(events());
        state_ = State::End;
        return Step::done();
      }
      return Step::consumed(prefix);
    }
    case State::Audio: {
      Step s = useTable_ ? tableRun_.step(data, size, offset, atEnd, events())
                         : constantRun_.step(data, size, offset, atEnd, context());
      bool finished = useTable_ ? tableRun_.finished() : constantRun_.finished();
      // The run's last batch is returned as consumed bytes first; the empty answer that follows
      // becomes Done, so the driver does not count idle steps.
      if (finished && s.kind == Step::Kind::Consumed && s.count == 0) {
        state_ = State::End;
        return Step::done();
      }
      if (finished && s.kind == Step::Kind::Skip) state_ = State::End;  // the skip ends the run
      return s;
    }
    case State::End:
      return Step::done();
  }
  return Step::failed(kAudioFileInvalidFileError);
}

}  // namespace layer::audio
