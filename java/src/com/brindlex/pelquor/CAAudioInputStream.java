package com.brindlex.pelquor;

import java.io.Closeable;
import java.io.IOException;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/**
 * The encoded packets of an audio file or stream, as {@link CAAudioFileReader}
 * gives them to the audio system, in the format the probe reported. Closing it
 * releases the native packet stream. {@link CAFormatConversionProvider} decodes
 * it; convert it before reading from it, as the decoder starts with the batch of
 * packets the packet stream holds.
 */
public final class CAAudioInputStream extends AudioInputStream {
    private final CANativePeerInputStream packets;
    private final CAAudioFileFormat fileFormat;
    private final Closeable alsoClosed;

    /** {@code alsoClosed}: the caller's stream, when the packets do not close it themselves; or null. */
    CAAudioInputStream(CANativePeerInputStream packets, CAAudioFileFormat fileFormat, Closeable alsoClosed) {
        // Packets of compressed formats are read byte by byte, so a length in
        // frames would cut the bytes short: it is left to the decoded stream.
        super(packets, fileFormat.getFormat(),
                fileFormat.getFormat().getFrameSize() > 0 ? fileFormat.getFrameLength() : AudioSystem.NOT_SPECIFIED);
        this.packets = packets;
        this.fileFormat = fileFormat;
        this.alsoClosed = alsoClosed;
    }

    @Override
    public void close() throws IOException {
        try {
            super.close();
        } finally {
            if (alsoClosed != null) {
                alsoClosed.close();
            }
        }
    }

    /** What the reader found, for the decoded stream's length. */
    CAAudioFileFormat fileFormat() {
        return fileFormat;
    }

    /** The native packet stream, for a decoding stream. */
    CANativePeerInputStream packets() {
        return packets;
    }
}
