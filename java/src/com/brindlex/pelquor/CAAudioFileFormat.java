package com.brindlex.pelquor;

import java.util.HashMap;
import java.util.Map;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioSystem;

/**
 * What the native probe found in an audio file or in the first bytes of a
 * stream. Unknown values are -1 (duration, bit rate) or -1.0 (frame rate); a
 * frame rate may also be infinite or NaN when the format does not say how many
 * frames its packets hold. The frame length is the number of frames when the
 * probe's values fix it, {@code AudioSystem.NOT_SPECIFIED} otherwise.
 */
public class CAAudioFileFormat extends AudioFileFormat {
    private final String url;
    private final long durationMillis;
    private final int bitRate;
    private final boolean variableBitRate;
    /** Frames of audio, as the container declares them; -1 when it does not. */
    private final long validFrames;
    private final long primingFrames;

    /** Made by the native probe, with the values in this order. */
    public CAAudioFileFormat(String url, int dataFormat, float sampleRate, int sampleSizeInBits, int channels,
            int frameSize, float frameRate, boolean bigEndian, long durationMillis, int bitRate,
            boolean variableBitRate) {
        this(typeOf(url, dataFormat), url,
                new CAAudioFormat(dataFormat, sampleRate, sampleSizeInBits, channels, frameSize, frameRate, bigEndian),
                durationMillis, bitRate, variableBitRate);
    }

    private CAAudioFileFormat(AudioFileFormat.Type type, String url, CAAudioFormat format, long durationMillis,
            int bitRate, boolean variableBitRate) {
        this(type, url, format, FrameCount.of(format, durationMillis), durationMillis * 1000L, durationMillis,
                bitRate, variableBitRate ? 1 : 0, -1, 0);
    }

    /** {@code variableBitRate}: 1 or 0, or -1 when unknown (no "vbr" property). */
    private CAAudioFileFormat(AudioFileFormat.Type type, String url, CAAudioFormat format, int frameLength,
            long durationMicros, long durationMillis, int bitRate, int variableBitRate, long validFrames,
            long primingFrames) {
        super(type, format, frameLength, properties(durationMicros, bitRate, variableBitRate));
        this.url = url;
        this.durationMillis = durationMillis;
        this.bitRate = bitRate;
        this.variableBitRate = variableBitRate == 1;
        this.validFrames = validFrames;
        this.primingFrames = primingFrames;
    }

    /**
     * The same values under another container type, as the audio system's
     * providers hand them out: a size the probe leaves at 0 (the sample and
     * frame sizes of an encoded format) and a frame rate that is not a
     * positive number are {@code AudioSystem.NOT_SPECIFIED}, as
     * {@code AudioFormat}'s contract has it, so the runtime's own checks (a
     * Clip or a line opened on encoded audio) give their clear errors.
     * Where the container declares the audio's own length ({@code facts},
     * filled by the probe), the frame length and the duration are exact; the
     * bit rate and whether it varies are the file's own, whether it was
     * opened as a file or as a stream, and absent when unknown.
     */
    CAAudioFileFormat forAudioSystem(AudioFileFormat.Type type, long[] facts) {
        CAAudioFormat f = getFormat();
        CAAudioFormat sized = new CAAudioFormat(getDataFormat(), f.getSampleRate(), specified(f.getSampleSizeInBits()),
                f.getChannels(), specified(f.getFrameSize()),
                f.getFrameRate() > 0 && !Float.isInfinite(f.getFrameRate()) ? f.getFrameRate()
                        : AudioSystem.NOT_SPECIFIED,
                f.isBigEndian());
        long valid = facts[CAAudioFileReader.VALID_FRAMES];
        long priming = facts[CAAudioFileReader.PRIMING_FRAMES];
        long bits = facts[CAAudioFileReader.BIT_RATE];
        int trueBitRate = bits >= 0 && bits <= Integer.MAX_VALUE ? (int) bits : -1;
        int vbr = (int) facts[CAAudioFileReader.VARIABLE_BIT_RATE];
        if (valid < 0 || !(f.getSampleRate() > 0)) {
            return new CAAudioFileFormat(type, url, sized, getFrameLength(), durationMillis * 1000L, durationMillis,
                    trueBitRate, vbr, -1, 0);
        }
        int frameLength = valid <= Integer.MAX_VALUE ? (int) valid : AudioSystem.NOT_SPECIFIED;
        long micros = Math.round(valid * 1_000_000.0 / f.getSampleRate());
        return new CAAudioFileFormat(type, url, sized, frameLength, micros, durationMillis, trueBitRate, vbr, valid,
                priming);
    }

    /** Frames of audio the container declares; -1 when it does not. */
    long validFrames() {
        return validFrames;
    }

    /**
     * The frames the decoded stream gives at the source's rate, when they are
     * known exactly: PCM, whose packets are its frames, FLAC, whose decoder
     * gives the frames STREAMINFO declares, and audio trimmed to the length
     * its container declares (see {@link #trimsEncoderFrames}). {@code AudioSystem.NOT_SPECIFIED}
     * otherwise (an ALAC container may declare more frames than its last
     * packet holds).
     */
    long decodedFrames() {
        String codec = getFormat().getEncoding().toString();
        boolean exact = codec.equals("lpcm") || codec.equals("ulaw") || codec.equals("alaw") || codec.equals("flac");
        if (exact && validFrames >= 0 && primingFrames == 0) {
            return validFrames;
        }
        return trimsEncoderFrames() ? validFrames : AudioSystem.NOT_SPECIFIED;
    }

    /**
     * Whether the decoded stream drops the encoder's priming and remainder
     * frames, where the container declares the audio's own length: for lossy
     * codecs, whose decoders give every frame of every packet, and for any
     * codec whose container puts frames before the audio (an MP4 edit list
     * that starts past the media's first frame).
     */
    boolean trimsEncoderFrames() {
        String codec = getFormat().getEncoding().toString();
        boolean lossy = codec.equals(".mp3") || codec.equals(".mp2") || codec.equals(".mp1") || codec.equals("aac ");
        return validFrames >= 0 && (lossy || primingFrames > 0);
    }

    /** The frames the decoded stream drops before the audio. */
    long trimmedPrimingFrames() {
        return trimsEncoderFrames() ? primingFrames : 0;
    }

    private static int specified(int size) {
        return size > 0 ? size : AudioSystem.NOT_SPECIFIED;
    }

    /** The URL that was probed; null for a probe of bytes. */
    public String getURL() {
        return url;
    }

    @Override
    public CAAudioFormat getFormat() {
        return (CAAudioFormat) super.getFormat();
    }

    /** The four-character data format code ('lpcm', 'aac ', ...). */
    public int getDataFormat() {
        return ((CAAudioFormat.CAEncoding) getFormat().getEncoding()).getDataFormat();
    }

    public long getDurationMillis() {
        return durationMillis;
    }

    /**
     * The probe's bits per second for formats with constant packets, -1
     * otherwise; for the formats the audio system's reader hands out, the
     * file's own bit rate (its average where it varies), -1 when unknown.
     */
    public int getBitRate() {
        return bitRate;
    }

    public boolean isVariableBitRate() {
        return variableBitRate;
    }

    private static Map<String, Object> properties(long durationMicros, int bitRate, int variableBitRate) {
        Map<String, Object> properties = new HashMap<>();
        if (durationMicros >= 0) {
            properties.put("duration", durationMicros);
        }
        if (bitRate >= 0) {
            properties.put("bitrate", bitRate);
        }
        if (variableBitRate >= 0) {
            properties.put("vbr", variableBitRate == 1);
        }
        return properties;
    }

    /** The file type by the URL's extension, or by the data format when there is none. */
    private static AudioFileFormat.Type typeOf(String url, int dataFormat) {
        String extension = "";
        if (url != null) {
            String path = url;
            int end = path.length();
            for (char c : new char[] {'?', '#'}) {
                int i = path.indexOf(c);
                if (i >= 0 && i < end) {
                    end = i;
                }
            }
            path = path.substring(0, end);
            int dot = path.lastIndexOf('.');
            if (dot > path.lastIndexOf('/')) {
                extension = path.substring(dot + 1).toLowerCase(java.util.Locale.ROOT);
            }
        }
        switch (extension) {
            case "wav":
                return AudioFileFormat.Type.WAVE;
            case "aif":
            case "aiff":
                return AudioFileFormat.Type.AIFF;
            case "aifc":
                return AudioFileFormat.Type.AIFC;
            case "au":
                return AudioFileFormat.Type.AU;
            default:
                String name = extension.isEmpty() ? CAAudioFormat.fourCharCodeText(dataFormat).trim() : extension;
                return new AudioFileFormat.Type(name.toUpperCase(java.util.Locale.ROOT), extension);
        }
    }
}
