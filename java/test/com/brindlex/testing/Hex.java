package com.brindlex.testing;

/** Hexadecimal text of bytes, for readable assertions. */
public final class Hex {
    private Hex() {}

    public static String of(byte[] bytes) {
        StringBuilder s = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) {
            s.append(Character.forDigit((b >> 4) & 0xF, 16)).append(Character.forDigit(b & 0xF, 16));
        }
        return s.toString();
    }
}
