package com.brindlex.pelquor;

import java.io.BufferedInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Objects;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.UnsupportedAudioFileException;
import javax.sound.sampled.spi.AudioFileReader;

/**
 * Identifies audio files and streams through the native audio services: the
 * container, the codec and what follows from them (duration, bit rate).
 *
 * <p>It is also the audio system's reader of every container the layer knows
 * (WAV, AIFF/AIFC, CAF, MPEG audio, ADTS AAC, MP4/M4A, FLAC), registered as a
 * {@code javax.sound.sampled.spi.AudioFileReader}. Its audio input streams give
 * the encoded packets in the probed format; {@link CAFormatConversionProvider}
 * decodes them to PCM. PCM files that the Java runtime's own readers read (WAV,
 * AIFF) are left to them, so that they keep their standard PCM formats. The
 * contracts of the runtime's readers hold: {@code NullPointerException} for null,
 * {@code UnsupportedAudioFileException} for anything that is not audio this
 * reader reads, and an {@code InputStream} that is not ours is left where it was
 * and open. An {@code InputStream} must support mark and reset: it is identified
 * from at most {@value StreamHead#READ_AHEAD_LIMIT} bytes of read-ahead (the
 * first {@value StreamHead#FIRST_READ}, more while they do not suffice), and a
 * stream without mark support is refused with an {@code IOException} before a
 * byte is read. Closing the audio input stream releases its native stream (and
 * closes the caller's stream, as the runtime's readers do).
 */
public final class CAAudioFileReader extends AudioFileReader {
    private static final UnsatisfiedLinkError LIBRARY_MISSING = loadLibrary();

    /** Bytes read from a stream's start to identify it. */
    public static final int PROBE_SIZE = 65536;

    /**
     * Where the probes for the audio system put what the format does not
     * hold: the frames that are audio (-1 when the container does not say),
     * the encoder's priming and remainder frames around them, the bit rate in
     * bits per second and whether it varies (1) or not (0); -1 when unknown.
     */
    static final int VALID_FRAMES = 0;
    static final int PRIMING_FRAMES = 1;
    static final int REMAINDER_FRAMES = 2;
    static final int BIT_RATE = 3;
    static final int VARIABLE_BIT_RATE = 4;
    static final int FACT_COUNT = 5;

    private static UnsatisfiedLinkError loadLibrary() {
        try {
            System.loadLibrary("pelquor");
            return null;
        } catch (UnsatisfiedLinkError e) {
            return e;
        }
    }

    /** Probes the file named by {@code url}, a complete URL ("file:///..."). */
    public CAAudioFileFormat getAudioFileFormat(String url) throws IOException, UnsupportedAudioFileException {
        return intGetAudioFormat(url);
    }

    /**
     * Probes the first bytes of {@code stream}; with mark support the stream is
     * reset to where it was. {@code fileTypeHint} is a four-character container
     * code, 0 for none. Duration and frame rate are -1 when the bytes do not tell.
     */
    public CAAudioFileFormat getAudioFileFormat(InputStream stream, int fileTypeHint)
            throws IOException, UnsupportedAudioFileException {
        boolean marked = stream.markSupported();
        if (marked) {
            stream.mark(PROBE_SIZE);
        }
        byte[] head = new byte[PROBE_SIZE];
        int length;
        try {
            length = stream.readNBytes(head, 0, head.length);
        } finally {
            if (marked) {
                stream.reset();
            }
        }
        return intGetAudioFormat(head, length, fileTypeHint);
    }

    /** The file's format with its container type; a missing file raises {@code FileNotFoundException}. */
    @Override
    public CAAudioFileFormat getAudioFileFormat(File file) throws UnsupportedAudioFileException, IOException {
        Objects.requireNonNull(file, "file");
        requireLibrary();
        long[] facts = new long[FACT_COUNT];
        CAAudioFileFormat probed = intGetAudioFormat(file.toURI().toASCIIString(), facts);
        byte[] magic = new byte[ContainerType.MAGIC_SIZE];
        int length;
        try (InputStream in = Files.newInputStream(file.toPath())) {
            length = in.readNBytes(magic, 0, magic.length);
        }
        AudioFileFormat.Type type = ContainerType.of(magic, length, probed.getDataFormat());
        if (isPlatformPcm(type, probed) && PlatformAudioFileReaders.read(file)) {
            throw leftToThePlatform();
        }
        return probed.forAudioSystem(type, facts);
    }

    @Override
    public CAAudioFileFormat getAudioFileFormat(URL url) throws UnsupportedAudioFileException, IOException {
        Objects.requireNonNull(url, "url");
        File file = localFile(url);
        if (file != null) {
            return getAudioFileFormat(file);
        }
        requireLibrary();
        try (InputStream in = new BufferedInputStream(url.openStream())) {
            return getAudioFileFormat(in);
        }
    }

    /** The format of the stream's first bytes; the stream is reset to where it was. */
    @Override
    public CAAudioFileFormat getAudioFileFormat(InputStream stream) throws UnsupportedAudioFileException, IOException {
        Objects.requireNonNull(stream, "stream");
        requireLibrary();
        return StreamHead.probe(stream, this::probeHead);
    }

    /** The packets of the file, through a {@link CAURLInputStream}. */
    @Override
    public AudioInputStream getAudioInputStream(File file) throws UnsupportedAudioFileException, IOException {
        CAAudioFileFormat format = getAudioFileFormat(file);
        return new CAAudioInputStream(new CAURLInputStream(file.toURI().toASCIIString()), format);
    }

    /** A file URL as a file; any other URL through a {@link CAStreamInputStream} on its stream. */
    @Override
    public AudioInputStream getAudioInputStream(URL url) throws UnsupportedAudioFileException, IOException {
        Objects.requireNonNull(url, "url");
        File file = localFile(url);
        if (file != null) {
            return getAudioInputStream(file);
        }
        requireLibrary();
        InputStream in = url.openStream();
        try {
            return getAudioInputStream(new BufferedInputStream(in));
        } catch (IOException | UnsupportedAudioFileException | RuntimeException | Error e) {
            in.close();
            throw e;
        }
    }

    /** The packets parsed from the stream, through a {@link CAStreamInputStream} that reads it from where it was. */
    @Override
    public AudioInputStream getAudioInputStream(InputStream stream) throws UnsupportedAudioFileException, IOException {
        CAAudioFileFormat format = getAudioFileFormat(stream);
        return new CAAudioInputStream(new CAStreamInputStream(stream, 0), format);
    }

    private CAAudioFileFormat probeHead(byte[] head, int length) throws UnsupportedAudioFileException, IOException {
        long[] facts = new long[FACT_COUNT];
        CAAudioFileFormat probed = intGetAudioFormat(head, length, 0, facts);
        AudioFileFormat.Type type = ContainerType.of(head, length, probed.getDataFormat());
        if (isPlatformPcm(type, probed) && PlatformAudioFileReaders.read(head, length)) {
            throw leftToThePlatform();
        }
        return probed.forAudioSystem(type, facts);
    }

    /** PCM in a container that the runtime's own readers may read. */
    private static boolean isPlatformPcm(AudioFileFormat.Type type, CAAudioFileFormat probed) {
        boolean platformContainer = type.equals(AudioFileFormat.Type.WAVE) || type.equals(AudioFileFormat.Type.AIFF)
                || type.equals(AudioFileFormat.Type.AIFC);
        String codec = CAAudioFormat.fourCharCodeText(probed.getDataFormat());
        return platformContainer && (codec.equals("lpcm") || codec.equals("ulaw") || codec.equals("alaw"));
    }

    private static UnsupportedAudioFileException leftToThePlatform() {
        return new UnsupportedAudioFileException("PCM audio that the Java runtime's own reader reads");
    }

    /** The file of a "file:" URL on this machine, or null. */
    private static File localFile(URL url) {
        if (!"file".equalsIgnoreCase(url.getProtocol())) {
            return null;
        }
        try {
            return Path.of(url.toURI()).toFile();
        } catch (URISyntaxException | IllegalArgumentException | java.nio.file.FileSystemNotFoundException e) {
            return null; // not a URI (an unescaped space) or with a host: read through its stream
        }
    }

    private static void requireLibrary() throws UnsupportedAudioFileException {
        if (LIBRARY_MISSING != null) {
            UnsupportedAudioFileException e = new UnsupportedAudioFileException(
                    "The native library of this reader is not installed: " + LIBRARY_MISSING.getMessage());
            e.initCause(LIBRARY_MISSING);
            throw e;
        }
    }

    static native CAAudioFileFormat intGetAudioFormat(String url) throws IOException, UnsupportedAudioFileException;

    static native CAAudioFileFormat intGetAudioFormat(byte[] bytes, int length, int fileTypeHint)
            throws IOException, UnsupportedAudioFileException;

    /** As above, and what the format does not hold into {@code facts} (indexes {@link #VALID_FRAMES} and on). */
    static native CAAudioFileFormat intGetAudioFormat(String url, long[] facts)
            throws IOException, UnsupportedAudioFileException;

    static native CAAudioFileFormat intGetAudioFormat(byte[] bytes, int length, int fileTypeHint, long[] facts)
            throws IOException, UnsupportedAudioFileException;
}
