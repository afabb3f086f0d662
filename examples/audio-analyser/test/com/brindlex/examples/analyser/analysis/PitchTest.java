package com.brindlex.examples.analyser.analysis;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import javax.sound.midi.MidiEvent;
import javax.sound.midi.MidiSystem;
import javax.sound.midi.Sequence;
import javax.sound.midi.ShortMessage;
import javax.sound.midi.Track;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The pitch over the whole keyboard: notes rendered by a real synthesiser
 * (fluidsynth) from Debian's General MIDI SoundFont, synthesised strings with
 * stretched partials and a weak fundamental, tones that invite octave errors,
 * the edges of the range, and sounds without a pitch (noise, hiss, cymbals,
 * clicks, silence). Needs no display.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class PitchTest {
    private static final String SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    private static final int RATE = 44100;
    /** Each rendered note: 1.5 s held, then 0.5 s of release before the next. */
    private static final double NOTE_SECONDS = 2;

    private Path folder;

    @BeforeAll
    void makeFolder() throws IOException {
        folder = Files.createTempDirectory("pitch test ");
    }

    @AfterAll
    void removeFolder() throws IOException {
        try (Stream<Path> paths = Files.walk(folder)) {
            for (Path p : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(p);
            }
        }
    }

    static Stream<Arguments> instruments() {
        // General MIDI programs (0-based), over the whole piano keyboard A0..C8.
        return Stream.of(Arguments.of("acoustic grand piano", 0), Arguments.of("nylon guitar", 24),
                Arguments.of("acoustic bass", 32), Arguments.of("violin", 40));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("instruments")
    void namesEveryKeyOfARenderedInstrument(String name, int program) throws Exception {
        float[] rendered = renderKeyboard(program, 21, 108);
        int noteFrames = (int) (NOTE_SECONDS * RATE);
        List<String> wrong = new ArrayList<>();
        for (int midi = 21; midi <= 108; midi++) {
            int start = (midi - 21) * noteFrames;
            double hz = pitch(java.util.Arrays.copyOfRange(rendered, start, start + noteFrames), RATE);
            String expected = noteName(midi);
            String got = Double.isNaN(hz) ? "no clear pitch" : Report.noteName(hz) + String.format(" (%.1f Hz)", hz);
            if (!got.startsWith(expected + " ")) {
                wrong.add(expected + " read " + got);
            }
        }
        assertEquals(List.of(), wrong, name);
    }

    @Test
    void namesEveryPianoKeyOfOneMp3PerNote() throws Exception {
        // As a sampled piano comes: a file per note, from a real encoder, through the whole analysis.
        float[] rendered = renderKeyboard(0, 21, 108);
        int noteFrames = (int) (NOTE_SECONDS * RATE);
        List<String> wrong = new ArrayList<>();
        for (int midi = 21; midi <= 108; midi++) {
            byte[] pcm = new byte[2 * noteFrames];
            ByteBuffer le = ByteBuffer.wrap(pcm).order(ByteOrder.LITTLE_ENDIAN);
            for (int i = 0; i < noteFrames; i++) {
                le.putShort((short) Math.round(32767 * rendered[(midi - 21) * noteFrames + i]));
            }
            Path wav = folder.resolve("note.wav");
            Path mp3 = folder.resolve(noteName(midi) + ".mp3");
            AudioFormat format = new AudioFormat(RATE, 16, 1, true, false);
            AudioSystem.write(new AudioInputStream(new ByteArrayInputStream(pcm), format, noteFrames),
                    AudioFileFormat.Type.WAVE, wav.toFile());
            Process lame = new ProcessBuilder("lame", "--quiet", "-V", "2", wav.toString(), mp3.toString())
                    .redirectErrorStream(true).start();
            String output = new String(lame.getInputStream().readAllBytes());
            assertEquals(0, lame.waitFor(), output);
            double hz = Analyser.analyse(mp3, fraction -> { }).fundamentalHz;
            String got = Double.isNaN(hz) ? "no clear pitch" : Report.noteName(hz);
            if (!got.equals(noteName(midi))) {
                wrong.add(noteName(midi) + " read " + got);
            }
        }
        assertEquals(List.of(), wrong);
    }

    static Stream<Arguments> strings() {
        // name, fundamental, inharmonicity B (partial n at n f sqrt(1 + B n^2)), the fundamental's amplitude
        // against the second partial's; the low piano strings have B of 1e-4 .. 1e-3.
        return Stream.of(Arguments.of("A0", 27.5, 4e-4, 0.1), Arguments.of("A#0", 29.135, 8e-4, 0.0),
                Arguments.of("C1", 32.703, 3e-4, 0.05), Arguments.of("E1", 41.203, 1e-3, 0.1),
                Arguments.of("A1", 55.0, 2e-4, 0.2), Arguments.of("D2", 73.416, 1e-4, 0.3),
                Arguments.of("A2", 110.0, 5e-4, 0.0));
    }

    @ParameterizedTest(name = "{0}, B = {2}")
    @MethodSource("strings")
    void namesInharmonicStringsWithAWeakFundamental(String note, double f0, double b, double fundamental) {
        int rate = 48000;
        float[] x = new float[2 * rate];
        for (int n = 1; n * f0 * Math.sqrt(1 + b * n * n) < rate / 2.5; n++) {
            double f = n * f0 * Math.sqrt(1 + b * n * n);
            double amplitude = (n == 1 ? fundamental : 1.0 / (n - 1)) * 0.2;
            double decay = 1.5 + 0.3 * n;
            double phase = n * 1.7;
            for (int i = 0; i < x.length; i++) {
                double t = (double) i / rate;
                x[i] += (float) (amplitude * Math.exp(-decay * t) * Math.sin(2 * Math.PI * f * t + phase));
            }
        }
        double hz = pitch(x, rate);
        assertEquals(note, Double.isNaN(hz) ? "none" : Report.noteName(hz), () -> String.format("%.2f Hz", hz));
    }

    static Stream<Arguments> tones() {
        // name, sample rate, harmonic amplitudes (1st, 2nd, ...) of a fundamental, the note (null: no clear pitch)
        return Stream.of(
                Arguments.of("just above the lowest", 44100, 20.6, new double[] {1}, "E0"),
                Arguments.of("below the lowest", 44100, 15.0, new double[] {1}, null),
                Arguments.of("just below the highest", 44100, 4978.0, new double[] {1}, "D#8"),
                Arguments.of("above the highest, not its sub-octave", 44100, 6000.0, new double[] {1}, null),
                Arguments.of("above the highest at 96 kHz", 96000, 7040.0, new double[] {1}, null),
                Arguments.of("an octave above the highest", 44100, 9600.0, new double[] {1}, null),
                Arguments.of("highest at 22.05 kHz", 22050, 4186.0, new double[] {1}, "C8"),
                Arguments.of("lowest at 96 kHz", 96000, 27.5, new double[] {0.1, 1, 0.5, 0.3}, "A0"),
                Arguments.of("missing fundamental", 44100, 110.0, new double[] {0, 1, 0.8, 0.6, 0.4, 0.3}, "A2"),
                Arguments.of("odd harmonics only", 44100, 220.0, new double[] {1, 0, 1 / 3.0, 0, 0.2, 0, 1 / 7.0}, "A3"),
                Arguments.of("strong second harmonic", 44100, 98.0, new double[] {0.2, 1, 0.3, 0.2}, "G2"),
                Arguments.of("strong third harmonic", 44100, 146.83, new double[] {0.3, 0.2, 1}, "D3"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("tones")
    void namesTonesWithinTheRangeOnly(String name, int rate, double f0, double[] harmonics, String note) {
        float[] x = new float[rate];
        for (int h = 0; h < harmonics.length; h++) {
            for (int i = 0; i < x.length; i++) {
                x[i] += (float) (0.3 * harmonics[h] * Math.sin(2 * Math.PI * (h + 1) * f0 * i / rate + h));
            }
        }
        double hz = pitch(x, rate);
        assertEquals(note, Double.isNaN(hz) ? null : Report.noteName(hz), () -> String.format("%.2f Hz", hz));
        if (!Double.isNaN(hz)) {
            assertTrue(hz >= Pitch.LOWEST_HZ && hz <= Pitch.HIGHEST_HZ, () -> hz + " Hz");
        }
    }

    @Test
    void findsNoPitchInNoiseHissCymbalsClicksOrSilence() throws Exception {
        Random random = new Random(25);
        int n = 2 * RATE;
        List<Object[]> cases = new ArrayList<>();
        float[] white = new float[n];
        float[] brown = new float[n];
        float[] hiss = new float[n];
        float[] dither = new float[n];
        double walk = 0;
        double previous = 0;
        for (int i = 0; i < n; i++) {
            double w = random.nextGaussian();
            white[i] = (float) (0.2 * w);
            walk = 0.995 * walk + 0.02 * w;
            brown[i] = (float) walk;
            hiss[i] = (float) (0.05 * (w - previous));  // white noise with its lows taken out
            previous = w;
            dither[i] = (random.nextInt(3) - 1) / 32768f;
        }
        cases.add(new Object[] {"white noise", white});
        cases.add(new Object[] {"brown noise", brown});
        cases.add(new Object[] {"hiss", hiss});
        cases.add(new Object[] {"dither of one step", dither});
        cases.add(new Object[] {"digital silence", new float[n]});
        float[] clicks = new float[n];
        for (int i = 0; i < n; i += 14700) {
            clicks[i] = 0.9f;  // three clicks a second: a rhythm, not a pitch
        }
        cases.add(new Object[] {"a click track", clicks});
        float[] click = new float[n];
        click[RATE / 2] = 1;
        click[RATE / 2 + 1] = -0.6f;
        cases.add(new Object[] {"one click", click});
        // GM percussion keys: crash, ride, splash and Chinese cymbals, closed and open hi-hat, snare, hand clap.
        int[] cymbals = {49, 51, 55, 52, 57, 42, 46, 38, 39};
        float[] drums = renderPercussion(cymbals);
        int noteFrames = (int) (NOTE_SECONDS * RATE);
        for (int k = 0; k < cymbals.length; k++) {
            cases.add(new Object[] {"GM percussion key " + cymbals[k],
                java.util.Arrays.copyOfRange(drums, k * noteFrames, (k + 1) * noteFrames)});
        }
        List<String> pitched = new ArrayList<>();
        for (Object[] c : cases) {
            double hz = pitch((float[]) c[1], RATE);
            if (!Double.isNaN(hz)) {
                pitched.add(c[0] + String.format(" read %.1f Hz", hz));
            }
        }
        assertEquals(List.of(), pitched);
    }

    private static double pitch(float[] mono, double rate) {
        try (Pitch p = new Pitch(rate)) {
            // In chunks of the decoder's size, as the analyser hands them over.
            for (int i = 0; i < mono.length; i += 16384) {
                int count = Math.min(16384, mono.length - i);
                p.add(java.util.Arrays.copyOfRange(mono, i, i + count), count);
            }
            return p.estimate();
        }
    }

    private static String noteName(int midi) {
        return new String[] {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}[midi % 12]
                + (midi / 12 - 1);
    }

    /** Every key from first to last, one every NOTE_SECONDS, on the program's own channel (0) or percussion (9). */
    private float[] renderKeyboard(int program, int first, int last) throws Exception {
        int[] keys = new int[last - first + 1];
        for (int k = 0; k < keys.length; k++) {
            keys[k] = first + k;
        }
        return render(0, program, keys);
    }

    private float[] renderPercussion(int[] keys) throws Exception {
        return render(9, 0, keys);
    }

    /** The keys rendered by fluidsynth, as a mono mix at RATE. */
    private float[] render(int channel, int program, int[] keys) throws Exception {
        // 480 ticks a beat at the default 120 beats a minute: 960 ticks a second.
        Sequence sequence = new Sequence(Sequence.PPQ, 480);
        Track track = sequence.createTrack();
        track.add(new MidiEvent(new ShortMessage(ShortMessage.PROGRAM_CHANGE, channel, program, 0), 0));
        long ticksPerNote = (long) (NOTE_SECONDS * 960);
        for (int k = 0; k < keys.length; k++) {
            track.add(new MidiEvent(new ShortMessage(ShortMessage.NOTE_ON, channel, keys[k], 100), k * ticksPerNote));
            track.add(new MidiEvent(new ShortMessage(ShortMessage.NOTE_OFF, channel, keys[k], 0),
                    k * ticksPerNote + ticksPerNote * 3 / 4));
        }
        Path midi = folder.resolve("notes-" + channel + "-" + program + ".mid");
        Path raw = folder.resolve("notes-" + channel + "-" + program + ".raw");
        MidiSystem.write(sequence, 0, midi.toFile());
        Process fluidsynth = new ProcessBuilder("fluidsynth", "-n", "-i", "-q", "-g", "0.8", "-r",
                Integer.toString(RATE), "-T", "raw", "-O", "s16", "-E", "little", "-F", raw.toString(), SOUNDFONT,
                midi.toString()).redirectErrorStream(true).start();
        String output = new String(fluidsynth.getInputStream().readAllBytes());
        assertEquals(0, fluidsynth.waitFor(), output);
        ByteBuffer bytes = ByteBuffer.wrap(Files.readAllBytes(raw)).order(ByteOrder.LITTLE_ENDIAN);
        float[] mono = new float[(int) Math.max(keys.length * NOTE_SECONDS * RATE, bytes.capacity() / 4)];
        for (int f = 0; f < bytes.capacity() / 4; f++) {
            mono[f] = (bytes.getShort(4 * f) + bytes.getShort(4 * f + 2)) / 65536f;
        }
        return mono;
    }
}
