package com.brindlex.examples.analyser.analysis;

import com.brindlex.pelquor.CACodecInputStream;
import com.brindlex.pelquor.CAURLInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Decodes a file to interleaved 16-bit little-endian PCM at its own rate and
 * channel count: the file's packets come from a file packet stream, the
 * decoding stream turns them into PCM.
 */
final class Decoder implements AutoCloseable {
    interface Sink {
        /** Receives the PCM bytes and the same frames as samples. */
        void accept(byte[] bytes, int byteCount, short[] samples, int frameCount) throws IOException;
    }

    private final CAURLInputStream packets;
    private final CACodecInputStream pcm;
    private final int channels;

    Decoder(String url, AudioFormat source) throws IOException, UnsupportedAudioFileException {
        channels = source.getChannels();
        AudioFormat target = new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, source.getSampleRate(), 16, channels,
                2 * channels, source.getSampleRate(), false);
        packets = new CAURLInputStream(url, packetBufferBytes(source));
        CACodecInputStream opened;
        try {
            opened = new CACodecInputStream(target, packets);
        } catch (IOException | UnsupportedAudioFileException | RuntimeException e) {
            packets.close();
            throw e;
        }
        pcm = opened;
    }

    /**
     * Room for the largest packet the file may hold: a lossless frame of a
     * many-channel file (a 5.1 FLAC) outgrows the stream's default read size.
     * The bound is an uncompressed frame of the longest block FLAC allows
     * (65535 frames), with 4 bytes a sample where the file does not say.
     */
    static int packetBufferBytes(AudioFormat source) {
        int bits = source.getSampleSizeInBits();
        int bytesPerSample = bits > 0 ? (bits + 7) / 8 : 4;
        long bound = (long) Math.max(1, source.getChannels()) * bytesPerSample * 65536 + 4096;
        return (int) Math.max(CAURLInputStream.READ_SIZE, Math.min(bound, 64 << 20));
    }

    /** Reads to the end of the data, handing whole frames to the sink. */
    void decode(Sink sink) throws IOException {
        int frameBytes = 2 * channels;
        byte[] bytes = new byte[frameBytes * 16384];
        short[] samples = new short[channels * 16384];
        int held = 0;
        while (true) {
            int n = pcm.read(bytes, held, bytes.length - held);
            if (n < 0) {
                break;
            }
            held += n;
            int frames = held / frameBytes;
            if (frames == 0) {
                continue;
            }
            ByteBuffer.wrap(bytes, 0, frames * frameBytes).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer()
                    .get(samples, 0, frames * channels);
            sink.accept(bytes, frames * frameBytes, samples, frames);
            int rest = held - frames * frameBytes;
            System.arraycopy(bytes, frames * frameBytes, bytes, 0, rest);
            held = rest;
        }
    }

    @Override
    public void close() throws IOException {
        try {
            pcm.close();
        } finally {
            packets.close();
        }
    }
}
