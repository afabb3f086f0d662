package com.brindlex.core.app;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.brindlex.testing.Hex;
import com.brindlex.testing.ManyThreads;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;

class DigestTest {
    private static final byte[] DEFAULT_SALT = {0x4B, 0x73, 0x1D, (byte) 0xA2};

    @Test
    void pinnedDigestsWithTheDefaultSalt() {
        assertEquals("451f3c0063b57163f404de862940b221", Hex.of(Digest.digest(new byte[0])));
        byte[] fox = "The quick brown fox jumps over the lazy dog".getBytes(StandardCharsets.US_ASCII);
        assertEquals("5a729088718c37f2ebbf1d9c59c81989", Hex.of(Digest.digest(fox)));
    }

    @Test
    void matchesJavaMd5OfSaltThenDataAndLeavesTheInputAlone() throws Exception {
        for (int length : new int[] {1, 55, 56, 64, 1000, 1 << 20}) {
            byte[] data = new byte[length];
            for (int i = 0; i < length; i++) {
                data[i] = (byte) (i * 31 + 7);
            }
            byte[] copy = data.clone();
            MessageDigest md5 = MessageDigest.getInstance("MD5");
            md5.update(DEFAULT_SALT);
            byte[] expected = md5.digest(data);

            byte[] digest = Digest.digest(data);
            assertEquals(16, digest.length);
            assertArrayEquals(expected, digest, "length " + length);
            assertArrayEquals(digest, Digest.digest(data), "the same input twice");
            assertNotEquals(Hex.of(MessageDigest.getInstance("MD5").digest(data)), Hex.of(digest));
            assertArrayEquals(copy, data, "input unchanged");
        }
    }

    @Test
    void threadsDigestingAtOnceGetTheDigestsOfOneThread() throws Exception {
        byte[][] inputs = new byte[64][];
        byte[][] expected = new byte[inputs.length][];
        for (int i = 0; i < inputs.length; i++) {
            inputs[i] = new byte[i * i * 97];
            new Random(i).nextBytes(inputs[i]);
            expected[i] = Digest.digest(inputs[i]);
        }
        List<List<byte[]>> got = ManyThreads.run(ManyThreads.THREADS, t -> {
            List<byte[]> mine = new ArrayList<>();
            for (int round = 0; round < 20; round++) {
                for (int i = 0; i < inputs.length; i++) {
                    mine.add(Digest.digest(inputs[(t + i) % inputs.length]));
                }
            }
            return mine;
        });
        for (int t = 0; t < got.size(); t++) {
            for (int k = 0; k < got.get(t).size(); k++) {
                int i = (t + k % inputs.length) % inputs.length;
                assertArrayEquals(expected[i], got.get(t).get(k), "thread " + t + ", input " + i);
            }
        }
    }
}
