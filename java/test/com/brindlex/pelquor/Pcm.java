package com.brindlex.pelquor;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.sound.sampled.AudioFormat;

/** PCM helpers for the decoding tests: reference decodes by FFmpeg, targets, sample access. */
final class Pcm {
    private Pcm() {}

    /** Signed PCM at the source's rate (NOT_SPECIFIED), little-endian unless asked. */
    static AudioFormat target(int bits, int channels, boolean bigEndian) {
        return target(-1f, bits, channels, bigEndian);
    }

    static AudioFormat target(float rate, int bits, int channels, boolean bigEndian) {
        return new CAAudioFormat(CAAudioFormat.LINEAR_PCM, rate, bits, channels, bits / 8 * channels, rate, bigEndian);
    }

    /**
     * FFmpeg's own decoding of the file as little-endian signed PCM of {@code bits},
     * every decoded frame kept (no gapless trimming, edit lists ignored).
     */
    static byte[] ffmpegDecode(Path file, int bits) throws IOException, InterruptedException {
        String format = bits == 8 ? "s8" : "s" + bits + "le";
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-v", "quiet", "-flags2", "+skip_manual"));
        String name = file.getFileName().toString();
        if (name.endsWith(".m4a") || name.endsWith(".mp4")) {
            command.addAll(List.of("-ignore_editlist", "1"));  // an MP4 option only
        }
        command.addAll(List.of("-i", file.toString(), "-f", format, "-"));
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
        byte[] out = p.getInputStream().readAllBytes();
        if (!p.waitFor(60, TimeUnit.SECONDS) || p.exitValue() != 0) {
            throw new IOException("ffmpeg failed on " + file);
        }
        return out;
    }

    static byte[] readAll(InputStream in, int chunk) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buffer = new byte[chunk];
        for (int n; (n = in.read(buffer, 0, buffer.length)) >= 0; ) {
            out.write(buffer, 0, n);
        }
        return out.toByteArray();
    }

    /** Sample {@code i} of little-endian signed PCM of {@code bytesPerSample} bytes. */
    static int sample(byte[] pcm, int i, int bytesPerSample) {
        int v = 0;
        for (int b = bytesPerSample - 1; b >= 0; b--) {
            v = (v << 8) | (pcm[i * bytesPerSample + b] & 0xFF);
        }
        int shift = 32 - 8 * bytesPerSample;
        return (v << shift) >> shift;
    }

    /** The largest difference between two PCM sequences of the same length, in steps. */
    static int largestDifference(byte[] a, byte[] b, int bytesPerSample) {
        int worst = 0;
        for (int i = 0; i < a.length / bytesPerSample; i++) {
            worst = Math.max(worst, Math.abs(sample(a, i, bytesPerSample) - sample(b, i, bytesPerSample)));
        }
        return worst;
    }

    /** The same samples with each one's bytes in the other order. */
    static byte[] swapBytes(byte[] pcm, int bytesPerSample) {
        byte[] out = new byte[pcm.length];
        for (int i = 0; i < pcm.length; i += bytesPerSample) {
            for (int b = 0; b < bytesPerSample; b++) {
                out[i + b] = pcm[i + bytesPerSample - 1 - b];
            }
        }
        return out;
    }
}
