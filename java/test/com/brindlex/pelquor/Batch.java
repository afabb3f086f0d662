package com.brindlex.pelquor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;

/** One fill as the Java buffer and the native record show it. */
record Batch(long firstPacket, long nextPacket, int position, int limit, long[] offsets, long[] sizes, byte[] bytes,
        long[] record) {
    static final int FIRST = 0, NEXT = 1, SIZE = 2, COOKIE = 3, FORMAT = 4, PER_READ = 5, MAX_PACKET = 6, COUNT = 7;

    static Batch of(CANativePeerInputStream stream) throws Exception {
        long[] r = NativeHooks.record(stream.handle());
        int n = (int) r[COUNT];
        long[] offsets = new long[n];
        long[] sizes = new long[n];
        for (int i = 0; i < n; i++) {
            offsets[i] = r[COUNT + 1 + 2 * i];
            sizes[i] = r[COUNT + 2 + 2 * i];
        }
        ByteBuffer b = stream.nativeBuffer.duplicate();
        byte[] bytes = new byte[b.remaining()];
        b.get(bytes);
        return new Batch(r[FIRST], r[NEXT], stream.nativeBuffer.position(), stream.nativeBuffer.limit(), offsets,
                sizes, bytes, r);
    }

    int packets() {
        return (int) (nextPacket - firstPacket);
    }

    /** Descriptions cover the buffer exactly: one per packet, each packet after the one before, from 0. */
    void assertDescriptionsCoverTheBytes() {
        assertEquals(packets(), offsets.length, "one description per packet");
        long offset = 0;
        for (int i = 0; i < offsets.length; i++) {
            assertEquals(offset, offsets[i], "offset of packet " + i);
            offset += sizes[i];
        }
        assertEquals(limit, offset, "the packets fill the buffer");
    }

    /** Appends each packet's bytes (by its description) to {@code out}. */
    void appendPackets(ByteArrayOutputStream out) {
        for (int i = 0; i < offsets.length; i++) {
            out.write(bytes, (int) offsets[i], (int) sizes[i]);
        }
    }
}
