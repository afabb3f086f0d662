package com.brindlex.examples.analyser;

import com.brindlex.core.app.Digest;
import com.brindlex.pelquor.CAAudioFileFormat;
import com.brindlex.pelquor.CAAudioFileReader;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.UnsupportedAudioFileException;

/**
 * Audio analyser: probes an audio file, decodes it to 16-bit PCM, measures its
 * loudness, finds its strongest fundamental, fingerprints the PCM and writes a
 * spectrogram, then prints a short report.
 *
 * The file comes from the first argument or the AUDIO_ANALYSER_INPUT
 * environment variable (the bundle's launcher passes no command-line
 * arguments), else the sample that ships in the bundle's Resources folder.
 * The PNG goes to AUDIO_ANALYSER_OUTPUT, else the user's documents folder.
 */
public final class Main {
    /** PCM kept for the fingerprint at the most (about 25 minutes of CD audio). */
    private static final int FINGERPRINT_LIMIT = 256 << 20;

    private Main() {}

    public static void main(String[] args) {
        PrintStream out = System.out;
        try {
            Path input = inputFile(args);
            Path outputFolder = outputFolder();
            run(input, outputFolder, out);
        } catch (UnsupportedAudioFileException e) {
            System.err.println("Not an audio file this analyser can read: " + e.getMessage());
            System.exit(2);
        } catch (IOException e) {
            System.err.println("Analysis failed: " + e.getMessage());
            System.exit(1);
        }
    }

    static void run(Path input, Path outputFolder, PrintStream out) throws IOException, UnsupportedAudioFileException {
        if (!Files.isRegularFile(input)) {
            throw new IOException("No such file: " + input);
        }
        String url = input.toAbsolutePath().toUri().toASCIIString();
        CAAudioFileFormat info = new CAAudioFileReader().getAudioFileFormat(url);
        AudioFormat source = info.getFormat();
        int channels = source.getChannels();
        double sampleRate = source.getSampleRate();

        Loudness loudness = new Loudness(channels);
        ByteArrayOutputStream pcm = new ByteArrayOutputStream();
        boolean fingerprintComplete;
        double[] average;
        java.util.List<float[]> columns;
        try (Spectrum spectrum = new Spectrum(); Decoder decoder = new Decoder(url, source)) {
            Progress progress = new Progress(out, "Decoding and analysing");
            long expectedFrames = Math.max(1, (long) (info.getDurationMillis() / 1000.0 * sampleRate));
            float[] mono = new float[16384];
            decoder.decode((bytes, byteCount, samples, frames) -> {
                loudness.add(samples, frames);
                if (pcm.size() + byteCount <= FINGERPRINT_LIMIT) {
                    pcm.write(bytes, 0, byteCount);
                }
                for (int f = 0; f < frames; f++) {
                    float sum = 0;
                    for (int c = 0; c < channels; c++) {
                        sum += samples[f * channels + c];
                    }
                    mono[f] = sum / (channels * 32768f);
                }
                spectrum.add(mono, frames);
                progress.update((double) loudness.frames() / expectedFrames);
            });
            progress.done();
            fingerprintComplete = pcm.size() == loudness.frames() * 2L * channels;
            average = spectrum.average();
            columns = spectrum.columns();
        }

        double fundamental = Fundamental.estimate(average, sampleRate, Spectrum.SIZE);
        byte[] fingerprint = Digest.digest(pcm.toByteArray());
        Files.createDirectories(outputFolder);
        File png = outputFolder.resolve(baseName(input) + ".spectrogram.png").toFile();
        SpectrogramImage.write(columns, sampleRate, png);

        Report report = new Report(out);
        report.line("File", input.toAbsolutePath().toString());
        report.line("Format", String.format(Locale.ROOT, "%s, %.0f Hz, %d channel%s", Report.formatName(info.getDataFormat()),
                sampleRate, channels, channels == 1 ? "" : "s"));
        report.line("Duration", String.format(Locale.ROOT, "%.3f s (%d frames decoded)",
                loudness.frames() / sampleRate, loudness.frames()));
        report.line("Bit rate", info.getBitRate() > 0 ? Report.bitRate(info.getBitRate(), info.isVariableBitRate())
                : Report.averageBitRate(Files.size(input), loudness.frames() / sampleRate));
        for (int c = 0; c < channels; c++) {
            report.line(c == 0 ? "Loudness" : "", String.format(Locale.ROOT, "%s: RMS %s dBFS, peak %s dBFS",
                    Report.channelName(c, channels), Report.decibels(loudness.rmsDbfs(c)),
                    Report.decibels(loudness.peakDbfs(c))));
        }
        report.line("Fundamental", Double.isNaN(fundamental) ? "none (silence)"
                : String.format(Locale.ROOT, "%.1f Hz (%s)", fundamental, Report.noteName(fundamental)));
        report.line("Fingerprint", Report.hex(fingerprint) + (fingerprintComplete ? "" : " (first 256 MiB of PCM)"));
        report.line("Spectrogram", png.getAbsolutePath());
    }

    private static Path inputFile(String[] args) {
        if (args.length > 0) {
            return Path.of(args[0]);
        }
        String fromEnvironment = System.getenv("AUDIO_ANALYSER_INPUT");
        if (fromEnvironment != null && !fromEnvironment.isEmpty()) {
            return Path.of(fromEnvironment);
        }
        return Path.of(System.getProperty("analyser.resources", "."), "sample.flac");
    }

    private static Path outputFolder() {
        String fromEnvironment = System.getenv("AUDIO_ANALYSER_OUTPUT");
        if (fromEnvironment != null && !fromEnvironment.isEmpty()) {
            return Path.of(fromEnvironment);
        }
        return Path.of(System.getProperty("DocumentsDirectory", System.getProperty("user.home")), "Audio Analyser");
    }

    private static String baseName(Path file) {
        String name = file.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }
}
