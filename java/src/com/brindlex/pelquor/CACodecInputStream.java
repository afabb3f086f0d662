package com.brindlex.pelquor;

import java.io.IOException;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * PCM decoded from another stream of this package (a {@link CAURLInputStream}
 * or a {@link CAStreamInputStream}), in a target format chosen by the caller:
 * signed integer linear PCM of 8, 16, 24 or 32 bits, either byte order, 1 to 8
 * channels. The target's sample rate may differ from the source's (the audio is
 * resampled); {@code AudioSystem.NOT_SPECIFIED} (or any negative rate) keeps the
 * source's rate.
 *
 * <p>Every fill writes as many whole frames as the buffer holds. The source must
 * stay open while this stream is used and must not be read by anyone else;
 * closing this stream does not close the source. After moving the source (a
 * seek of a file stream), call {@link #sourceMoved()}.
 */
public final class CACodecInputStream extends CANativePeerInputStream {
    /** Bytes of the buffer that each fill decodes into, by default. */
    public static final int DEFAULT_BUFFER_CAPACITY = 32768;

    private static final CACodecInputStream RELEASER = new CACodecInputStream();

    private final AudioFormat format;

    public CACodecInputStream(AudioFormat target, CANativePeerInputStream source)
            throws IOException, UnsupportedAudioFileException {
        this(target, source, DEFAULT_BUFFER_CAPACITY);
    }

    /**
     * Opens a decoding stream on {@code source}; {@code bufferCapacity} must hold
     * at least one frame of {@code target}. A target whose encoding is
     * {@link AudioFormat.Encoding#PCM_SIGNED} is taken as linear PCM.
     */
    public CACodecInputStream(AudioFormat target, CANativePeerInputStream source, int bufferCapacity)
            throws IOException, UnsupportedAudioFileException {
        super(allocateNativeBuffer(bufferCapacity));
        this.format = withDataFormat(target);
        setHandle(open(format, source, source.handle()), RELEASER::close);
    }

    /** Only calls the native close, for records of streams dropped unclosed; it never holds a record. */
    private CACodecInputStream() {
        super(null);
        this.format = null;
    }

    /** The target format, its encoding a {@link CAAudioFormat.CAEncoding}. */
    public AudioFormat getFormat() {
        return format;
    }

    /**
     * Drops what the decoder holds and the PCM not yet read, so that the next
     * read starts with the packet the source now stands at.
     */
    public void sourceMoved() throws IOException {
        reset(handle());
        nativeBuffer.limit(0);
        dataAvailableAgain();
    }

    @Override
    protected void fillNativeBuffer() throws IOException, UnsupportedAudioFileException {
        fillNativeBuffer(handle());
    }

    private static AudioFormat withDataFormat(AudioFormat target) {
        if (target.getEncoding() instanceof CAAudioFormat.CAEncoding) {
            return target;
        }
        if (!AudioFormat.Encoding.PCM_SIGNED.equals(target.getEncoding())) {
            throw new IllegalArgumentException("Cannot decode to " + target.getEncoding() + ": signed PCM only");
        }
        return new CAAudioFormat(CAAudioFormat.LINEAR_PCM, target.getSampleRate(), target.getSampleSizeInBits(),
                target.getChannels(), target.getFrameSize(), target.getFrameRate(), target.isBigEndian());
    }

    native long open(AudioFormat target, CANativePeerInputStream source, long sourceHandle)
            throws IOException, UnsupportedAudioFileException;

    native void fillNativeBuffer(long handle) throws IOException, UnsupportedAudioFileException;

    native void reset(long handle) throws IOException;

    native void close(long handle) throws IOException;
}
