package com.brindlex.pelquor;

import java.io.BufferedInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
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
 * first {@value StreamHead#FIRST_READ}, more while they do not suffice; an
 * ID3v2 tag of up to {@value StreamHead#ID3_LIMIT} bytes is read past by its
 * declared size), and a stream without mark support is refused with an
 * {@code IOException} before a byte is read. A stream that ends within the
 * read-ahead is read whatever its layout (an index behind the audio, as in
 * most M4A files and CAF files of variable packets), through a private copy in
 * the temporary folder that is deleted once open; beyond it, such a layout is
 * refused with a message that says so. Closing the audio input stream releases
 * its native stream (and closes the caller's stream, as the runtime's readers
 * do).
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
        return forAudioSystem(probed, magic, length, facts, file);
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
        return StreamHead.probe(stream, this::probeHead).format();
    }

    /** The packets of the file, through a {@link CAURLInputStream}. */
    @Override
    public AudioInputStream getAudioInputStream(File file) throws UnsupportedAudioFileException, IOException {
        CAAudioFileFormat format = getAudioFileFormat(file);
        return new CAAudioInputStream(new CAURLInputStream(file.toURI().toASCIIString()), format, null);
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
        Objects.requireNonNull(stream, "stream");
        requireLibrary();
        Head head = StreamHead.probe(stream, this::probeHead);
        if (head.wholeFile() == null) {
            return new CAAudioInputStream(new CAStreamInputStream(stream, 0), head.format(), null);
        }
        CAURLInputStream packets = withCopy(head.wholeFile(), head.length(), CAURLInputStream::new);
        stream.skipNBytes(head.length()); // read, as far as the caller sees
        return new CAAudioInputStream(packets, head.format(), stream);
    }

    /** What a stream's first bytes gave: the format, and the whole stream when only a file's reading reads it. */
    private record Head(CAAudioFileFormat format, byte[] wholeFile, int length) {}

    private Head probeHead(byte[] head, int length, boolean whole) throws UnsupportedAudioFileException, IOException {
        try {
            long[] facts = new long[FACT_COUNT];
            CAAudioFileFormat probed = intGetAudioFormat(head, length, 0, facts);
            return new Head(forAudioSystem(probed, head, length, facts, null), null, 0);
        } catch (UnsupportedAudioFileException e) {
            if (LEFT_TO_THE_PLATFORM.equals(e.getMessage())) {
                throw e;
            }
            if (whole) {
                // The layout may need random access (an index behind the audio): read the bytes as a file.
                long[] facts = new long[FACT_COUNT];
                CAAudioFileFormat probed = withCopy(head, length, url -> intGetAudioFormat(url, facts));
                return new Head(forAudioSystem(probed, head, length, facts, null), head, length);
            }
            if (e.getMessage() != null && e.getMessage().endsWith("(" + NOT_OPTIMIZED + ")")) {
                UnsupportedAudioFileException why = new UnsupportedAudioFileException("The stream's index follows"
                        + " its audio, and the stream is longer than the " + StreamHead.READ_AHEAD_LIMIT
                        + " bytes this reader holds to read such a layout: open it as a file or a file URL");
                why.initCause(e);
                throw why;
            }
            throw e;
        }
    }

    /** The probe's format as the audio system gets it; PCM that the runtime reads is left to it. */
    private static CAAudioFileFormat forAudioSystem(CAAudioFileFormat probed, byte[] head, int length, long[] facts,
            File file) throws UnsupportedAudioFileException {
        AudioFileFormat.Type type = ContainerType.of(head, length, probed.getDataFormat());
        boolean platformReads = file != null ? PlatformAudioFileReaders.read(file)
                : PlatformAudioFileReaders.read(head, length);
        if (isPlatformPcm(type, probed) && platformReads) {
            throw leftToThePlatform();
        }
        return probed.forAudioSystem(type, facts);
    }

    /** What is done with a file's URL. */
    private interface OnFile<T> {
        T open(String url) throws IOException, UnsupportedAudioFileException;
    }

    /**
     * Runs {@code open} on a private copy of {@code length} bytes in the
     * temporary folder (readable by this user only), deleted when it returns:
     * an open native stream keeps reading the deleted file.
     */
    private static <T> T withCopy(byte[] bytes, int length, OnFile<T> open)
            throws IOException, UnsupportedAudioFileException {
        Path copy = Files.createTempFile("native-layer-stream", ".audio");
        try {
            try (OutputStream out = Files.newOutputStream(copy)) {
                out.write(bytes, 0, length);
            }
            return open.open(copy.toUri().toASCIIString());
        } finally {
            Files.deleteIfExists(copy);
        }
    }

    /** PCM in a container that the runtime's own readers may read. */
    private static boolean isPlatformPcm(AudioFileFormat.Type type, CAAudioFileFormat probed) {
        boolean platformContainer = type.equals(AudioFileFormat.Type.WAVE) || type.equals(AudioFileFormat.Type.AIFF)
                || type.equals(AudioFileFormat.Type.AIFC);
        String codec = CAAudioFormat.fourCharCodeText(probed.getDataFormat());
        return platformContainer && (codec.equals("lpcm") || codec.equals("ulaw") || codec.equals("alaw"));
    }

    private static final String LEFT_TO_THE_PLATFORM = "PCM audio that the Java runtime's own reader reads";
    /** The status text of an index behind the audio, which a stream cannot be parsed past. */
    private static final String NOT_OPTIMIZED = "optm";

    private static UnsupportedAudioFileException leftToThePlatform() {
        return new UnsupportedAudioFileException(LEFT_TO_THE_PLATFORM);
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
