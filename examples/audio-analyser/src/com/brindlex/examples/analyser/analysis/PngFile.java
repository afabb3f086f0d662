package com.brindlex.examples.analyser.analysis;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.BufferedOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.zip.CRC32;
import java.util.zip.Deflater;
import java.util.zip.DeflaterOutputStream;

/**
 * Writes an RGB picture as a PNG file (8 bits a channel, no alpha), fast:
 * every row with the Paeth filter and the fastest deflate level, instead of
 * the general writer's trial of every filter on every row, which took most
 * of a short file's analysis time. The file is about a tenth larger.
 */
final class PngFile {
    private static final byte[] SIGNATURE = {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    private static final int PAETH = 4;
    /** IDAT chunks of at most this many bytes. */
    private static final int CHUNK = 1 << 16;

    private PngFile() {}

    /** {@code image} must be of {@link BufferedImage#TYPE_INT_RGB}. */
    static void write(BufferedImage image, Path file) throws IOException {
        if (image.getType() != BufferedImage.TYPE_INT_RGB) {
            throw new IllegalArgumentException("not an RGB picture: type " + image.getType());
        }
        int width = image.getWidth();
        int height = image.getHeight();
        int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        try (DataOutputStream out = new DataOutputStream(new BufferedOutputStream(Files.newOutputStream(file), CHUNK))) {
            out.write(SIGNATURE);
            ByteArrayOutputStream header = new ByteArrayOutputStream();
            DataOutputStream h = new DataOutputStream(header);
            h.writeInt(width);
            h.writeInt(height);
            h.write(new byte[] {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filtering, no interlace
            chunk(out, "IHDR", header.toByteArray(), header.size());
            Deflater deflater = new Deflater(Deflater.BEST_SPEED);
            try (OutputStream data = new DeflaterOutputStream(new IdatStream(out), deflater, CHUNK)) {
                int stride = 3 * width;
                byte[] above = new byte[stride];
                byte[] row = new byte[stride];
                byte[] filtered = new byte[1 + stride];
                filtered[0] = PAETH;
                for (int y = 0; y < height; y++) {
                    pack(pixels, y * width, width, row);
                    paethRow(row, above, filtered);
                    data.write(filtered);
                    byte[] t = above;
                    above = row;
                    row = t;
                }
            } finally {
                deflater.end();
            }
            chunk(out, "IEND", new byte[0], 0);
        }
    }

    /** One row of pixels as R, G, B bytes. */
    private static void pack(int[] pixels, int from, int width, byte[] row) {
        for (int x = 0, p = from; x < width; x++, p++) {
            int rgb = pixels[p];
            row[3 * x] = (byte) (rgb >> 16);
            row[3 * x + 1] = (byte) (rgb >> 8);
            row[3 * x + 2] = (byte) rgb;
        }
    }

    /**
     * The row Paeth-filtered after the filter type byte of {@code filtered}.
     * A row the same as the one above filters to zeros (the predictor is then
     * the byte above), which pictures with plain margins have many of.
     */
    private static void paethRow(byte[] row, byte[] above, byte[] filtered) {
        int stride = row.length;
        if (Arrays.equals(row, above)) {
            Arrays.fill(filtered, 1, 1 + stride, (byte) 0);
            return;
        }
        // The first pixel has no left neighbour: its predictor is the byte above.
        for (int i = 0; i < Math.min(3, stride); i++) {
            filtered[1 + i] = (byte) (row[i] - paeth(0, above[i] & 0xFF, 0));
        }
        for (int i = 3; i < stride; i++) {
            filtered[1 + i] = (byte) (row[i] - paeth(row[i - 3] & 0xFF, above[i] & 0xFF, above[i - 3] & 0xFF));
        }
    }

    private static int paeth(int a, int b, int c) {
        int p = a + b - c;
        int pa = Math.abs(p - a);
        int pb = Math.abs(p - b);
        int pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    private static void chunk(DataOutputStream out, String type, byte[] data, int length) throws IOException {
        byte[] name = type.getBytes(StandardCharsets.US_ASCII);
        CRC32 crc = new CRC32();
        crc.update(name);
        crc.update(data, 0, length);
        out.writeInt(length);
        out.write(name);
        out.write(data, 0, length);
        out.writeInt((int) crc.getValue());
    }

    /** The deflated stream cut into IDAT chunks; closing it leaves the file open for the next chunk. */
    private static final class IdatStream extends OutputStream {
        private final DataOutputStream out;
        private final byte[] buffer = new byte[CHUNK];
        private int held;

        IdatStream(DataOutputStream out) {
            this.out = out;
        }

        @Override
        public void write(int b) throws IOException {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            while (len > 0) {
                int n = Math.min(len, CHUNK - held);
                System.arraycopy(b, off, buffer, held, n);
                held += n;
                off += n;
                len -= n;
                if (held == CHUNK) {
                    flushChunk();
                }
            }
        }

        private void flushChunk() throws IOException {
            if (held > 0) {
                chunk(out, "IDAT", buffer, held);
                held = 0;
            }
        }

        @Override
        public void close() throws IOException {
            flushChunk();
        }
    }
}
