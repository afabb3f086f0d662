package com.brindlex.pelquor;

import javax.sound.sampled.AudioFormat;

/**
 * An audio format whose encoding names a four-character data format code
 * ('lpcm', 'aac ', '.mp3', ...), as the native audio services identify it.
 */
public class CAAudioFormat extends AudioFormat {
    /** An encoding named by its four-character data format code. */
    public static class CAEncoding extends AudioFormat.Encoding {
        private final int dataFormat;

        public CAEncoding(int dataFormat) {
            super(fourCharCodeText(dataFormat));
            this.dataFormat = dataFormat;
        }

        /** The four-character code, first character in the most significant byte. */
        public int getDataFormat() {
            return dataFormat;
        }
    }

    /** The code 'lpcm': linear PCM. */
    public static final int LINEAR_PCM = fourCharCode("lpcm");

    public CAAudioFormat(int dataFormat, float sampleRate, int sampleSizeInBits, int channels, int frameSize,
            float frameRate, boolean bigEndian) {
        super(new CAEncoding(dataFormat), sampleRate, sampleSizeInBits, channels, frameSize, frameRate, bigEndian);
    }

    /** The code of a four-character text ("aac " gives 0x61616320). */
    public static int fourCharCode(String code) {
        if (code.length() != 4) {
            throw new IllegalArgumentException("not a four-character code: " + code);
        }
        int value = 0;
        for (int i = 0; i < 4; i++) {
            value = (value << 8) | (code.charAt(i) & 0xFF);
        }
        return value;
    }

    /** The text of a four-character code, bytes outside printable ASCII as '?'. */
    public static String fourCharCodeText(int code) {
        StringBuilder text = new StringBuilder(4);
        for (int shift = 24; shift >= 0; shift -= 8) {
            int c = (code >>> shift) & 0xFF;
            text.append(c >= 0x20 && c < 0x7F ? (char) c : '?');
        }
        return text.toString();
    }
}
