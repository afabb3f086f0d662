package com.brindlex.pelquor;

import java.io.FilterInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.UnsupportedAudioFileException;
import javax.sound.sampled.spi.FormatConversionProvider;

/**
 * The audio system's decoder of the streams that {@link CAAudioFileReader}
 * gives: every codec the layer decodes (linear PCM, µ-law, A-law, AAC, ALAC,
 * FLAC, MPEG layers 1 to 3) to {@code PCM_SIGNED} of 8, 16, 24 or 32 bits,
 * either byte order, 1 to 8 channels, at any rate from 8 to 384 kHz, through a
 * {@link CACodecInputStream}. A target rate of {@code AudioSystem.NOT_SPECIFIED}
 * keeps the source's rate, and so do the other unspecified fields (channels;
 * 16 bits, little-endian, unless the source is linear PCM of a size above). The
 * source must be a {@link CAAudioInputStream} not yet read from; closing the
 * decoded stream closes it too. The decoded stream's frame length is known
 * where the count of decoded frames is (PCM, FLAC, lossy codecs whose file
 * declares the encoder's delay and padding; at the source's rate), so
 * {@code AudioSystem.write} can write it to an {@code OutputStream}. Lossy
 * audio is gapless where the file declares the encoder's frames (an MP3's
 * LAME or FFmpeg tag, a CAF packet table, an MP4 edit list or iTunSMPB
 * comment): they are dropped from the decoded stream, so it has the
 * original's length. A {@link CACodecInputStream} used
 * directly gives every frame the packets hold.
 */
public final class CAFormatConversionProvider extends FormatConversionProvider {
    private static final AudioFormat.Encoding[] SOURCE_ENCODINGS = encodings("lpcm", "ulaw", "alaw", "aac ", "alac",
            "flac", ".mp3", ".mp2", ".mp1");
    private static final AudioFormat.Encoding[] TARGET_ENCODINGS = {AudioFormat.Encoding.PCM_SIGNED};
    private static final int[] SAMPLE_SIZES = {8, 16, 24, 32};
    private static final int MAX_CHANNELS = 8;
    private static final float MIN_RATE = 8000;
    private static final float MAX_RATE = 384000;

    private static AudioFormat.Encoding[] encodings(String... codes) {
        AudioFormat.Encoding[] encodings = new AudioFormat.Encoding[codes.length];
        for (int i = 0; i < codes.length; i++) {
            encodings[i] = new CAAudioFormat.CAEncoding(CAAudioFormat.fourCharCode(codes[i]));
        }
        return encodings;
    }

    @Override
    public AudioFormat.Encoding[] getSourceEncodings() {
        return SOURCE_ENCODINGS.clone();
    }

    @Override
    public AudioFormat.Encoding[] getTargetEncodings() {
        return TARGET_ENCODINGS.clone();
    }

    @Override
    public AudioFormat.Encoding[] getTargetEncodings(AudioFormat sourceFormat) {
        Objects.requireNonNull(sourceFormat, "sourceFormat");
        return decodes(sourceFormat) ? TARGET_ENCODINGS.clone() : new AudioFormat.Encoding[0];
    }

    /** Every size, byte order and channel count at an unspecified rate (so matching any rate in range). */
    @Override
    public AudioFormat[] getTargetFormats(AudioFormat.Encoding targetEncoding, AudioFormat sourceFormat) {
        Objects.requireNonNull(targetEncoding, "targetEncoding");
        Objects.requireNonNull(sourceFormat, "sourceFormat");
        if (!AudioFormat.Encoding.PCM_SIGNED.equals(targetEncoding) || !decodes(sourceFormat)) {
            return new AudioFormat[0];
        }
        List<AudioFormat> formats = new ArrayList<>();
        for (int channels = 1; channels <= MAX_CHANNELS; channels++) {
            for (int bits : SAMPLE_SIZES) {
                for (boolean bigEndian : bits == 8 ? new boolean[] {false} : new boolean[] {false, true}) {
                    formats.add(new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED, bits,
                            channels, channels * bits / 8, AudioSystem.NOT_SPECIFIED, bigEndian));
                }
            }
        }
        return formats.toArray(new AudioFormat[0]);
    }

    @Override
    public boolean isConversionSupported(AudioFormat targetFormat, AudioFormat sourceFormat) {
        Objects.requireNonNull(targetFormat, "targetFormat");
        Objects.requireNonNull(sourceFormat, "sourceFormat");
        return decodes(sourceFormat) && resolve(targetFormat, sourceFormat) != null;
    }

    @Override
    public AudioInputStream getAudioInputStream(AudioFormat.Encoding targetEncoding, AudioInputStream sourceStream) {
        Objects.requireNonNull(targetEncoding, "targetEncoding");
        Objects.requireNonNull(sourceStream, "sourceStream");
        AudioFormat source = sourceStream.getFormat();
        return getAudioInputStream(new AudioFormat(targetEncoding, AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED,
                AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED, AudioSystem.NOT_SPECIFIED,
                isLinearPcm(source) && source.isBigEndian()), sourceStream);
    }

    @Override
    public AudioInputStream getAudioInputStream(AudioFormat targetFormat, AudioInputStream sourceStream) {
        Objects.requireNonNull(targetFormat, "targetFormat");
        Objects.requireNonNull(sourceStream, "sourceStream");
        AudioFormat source = sourceStream.getFormat();
        AudioFormat target = decodes(source) ? resolve(targetFormat, source) : null;
        if (target == null) {
            throw new IllegalArgumentException("Unsupported conversion: " + targetFormat + " from " + source);
        }
        if (!(sourceStream instanceof CAAudioInputStream)) {
            throw new IllegalArgumentException(
                    "Only the audio input streams of CAAudioFileReader can be decoded, not " + sourceStream);
        }
        // The decoder's own rule keeps the source's rate for an unspecified one.
        AudioFormat decoderTarget = targetFormat.getSampleRate() == AudioSystem.NOT_SPECIFIED
                ? new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, AudioSystem.NOT_SPECIFIED,
                        target.getSampleSizeInBits(), target.getChannels(), target.getFrameSize(),
                        AudioSystem.NOT_SPECIFIED, target.isBigEndian())
                : target;
        CAAudioInputStream packets = (CAAudioInputStream) sourceStream;
        CACodecInputStream decoded;
        try {
            decoded = new CACodecInputStream(decoderTarget, packets.packets());
        } catch (IOException | UnsupportedAudioFileException e) {
            throw new IllegalArgumentException("Cannot decode " + source + ": " + e.getMessage(), e);
        }
        // A rate change makes the count depend on the resampler's rounding: left unspecified, and
        // the encoder's frames trimmed at the counts scaled to the target's rate.
        CAAudioFileFormat file = packets.fileFormat();
        double ratio = target.getSampleRate() / source.getSampleRate();
        long skip = Math.round(file.trimmedPrimingFrames() * ratio) * target.getFrameSize();
        long keep = file.trimsEncoderFrames() ? Math.round(file.validFrames() * ratio) * target.getFrameSize() : -1;
        long frames = ratio == 1 ? file.decodedFrames() : AudioSystem.NOT_SPECIFIED;
        return new AudioInputStream(new DecodedStream(decoded, packets, skip, keep), target, frames);
    }

    private static boolean decodes(AudioFormat source) {
        for (AudioFormat.Encoding encoding : SOURCE_ENCODINGS) {
            if (encoding.equals(source.getEncoding())) {
                return true;
            }
        }
        return false;
    }

    private static boolean isLinearPcm(AudioFormat format) {
        return SOURCE_ENCODINGS[0].equals(format.getEncoding());
    }

    /** The target with every unspecified field filled in from the source, or null when it cannot be made. */
    private static AudioFormat resolve(AudioFormat target, AudioFormat source) {
        if (!AudioFormat.Encoding.PCM_SIGNED.equals(target.getEncoding())) {
            return null;
        }
        int channels = target.getChannels() == AudioSystem.NOT_SPECIFIED ? source.getChannels() : target.getChannels();
        int bits = target.getSampleSizeInBits() == AudioSystem.NOT_SPECIFIED ? defaultSampleSize(source)
                : target.getSampleSizeInBits();
        if (channels < 1 || channels > MAX_CHANNELS || !isSampleSize(bits)) {
            return null;
        }
        int frameSize = channels * bits / 8;
        if (target.getFrameSize() != AudioSystem.NOT_SPECIFIED && target.getFrameSize() != frameSize) {
            return null;
        }
        float rate = target.getSampleRate();
        if (rate == AudioSystem.NOT_SPECIFIED) {
            rate = source.getSampleRate();
        } else if (!(rate >= MIN_RATE && rate <= MAX_RATE)) {
            return null;
        }
        if (target.getFrameRate() != AudioSystem.NOT_SPECIFIED && target.getFrameRate() != rate) {
            return null;
        }
        return new AudioFormat(AudioFormat.Encoding.PCM_SIGNED, rate, bits, channels, frameSize, rate,
                target.isBigEndian());
    }

    private static int defaultSampleSize(AudioFormat source) {
        return isLinearPcm(source) && isSampleSize(source.getSampleSizeInBits()) ? source.getSampleSizeInBits() : 16;
    }

    private static boolean isSampleSize(int bits) {
        for (int size : SAMPLE_SIZES) {
            if (size == bits) {
                return true;
            }
        }
        return false;
    }

    /**
     * The decoded PCM without the encoder's priming and remainder frames, when
     * the file declares them: {@code skipBytes} dropped first, at most
     * {@code keepBytes} given after them (-1: all). Closing it closes the
     * decoder, then its source.
     */
    private static final class DecodedStream extends FilterInputStream {
        private final AudioInputStream source;
        private long skipBytes;
        private long keepBytes;

        DecodedStream(CACodecInputStream decoded, AudioInputStream source, long skipBytes, long keepBytes) {
            super(decoded);
            this.source = source;
            this.skipBytes = skipBytes;
            this.keepBytes = keepBytes;
        }

        private boolean skipPriming() throws IOException {
            while (skipBytes > 0) {
                long n = in.skip(skipBytes);
                if (n <= 0) {
                    if (in.read() < 0) {
                        return false;
                    }
                    n = 1;
                }
                skipBytes -= n;
            }
            return true;
        }

        @Override
        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            java.util.Objects.checkFromIndexSize(off, len, b.length);
            if (len == 0) {
                return 0;
            }
            if (!skipPriming() || keepBytes == 0) {
                return -1;
            }
            int n = in.read(b, off, keepBytes < 0 ? len : (int) Math.min(len, keepBytes));
            if (n > 0 && keepBytes > 0) {
                keepBytes -= n;
            }
            return n;
        }

        @Override
        public long skip(long n) throws IOException {
            return super.skip(keepBytes < 0 ? n : Math.min(n, keepBytes));
        }

        @Override
        public int available() throws IOException {
            int n = skipBytes > 0 ? 0 : in.available();
            return keepBytes < 0 ? n : (int) Math.min(n, keepBytes);
        }

        @Override
        public boolean markSupported() {
            return false;
        }

        @Override
        public void close() throws IOException {
            try {
                super.close();
            } finally {
                source.close();
            }
        }
    }
}
