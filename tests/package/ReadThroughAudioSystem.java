import java.io.File;
import javax.sound.sampled.AudioFileFormat;
import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;

/**
 * What a Java program with nothing but the layer's jar on its class path does:
 * reads each file through AudioSystem, decodes it to 16-bit PCM at its own rate
 * and at 48 kHz, and checks the number of frames.
 * usage: java -cp native-layer.jar ReadThroughAudioSystem.java FILE=FRAMES...
 */
public class ReadThroughAudioSystem {
    public static void main(String[] args) throws Exception {
        boolean failed = false;
        for (String arg : args) {
            int eq = arg.lastIndexOf('=');
            File file = new File(arg.substring(0, eq));
            long expected = Long.parseLong(arg.substring(eq + 1));
            AudioFileFormat format = AudioSystem.getAudioFileFormat(file);
            long frames;
            try (AudioInputStream pcm = AudioSystem.getAudioInputStream(AudioFormat.Encoding.PCM_SIGNED,
                    AudioSystem.getAudioInputStream(file))) {
                frames = pcm.readAllBytes().length / pcm.getFormat().getFrameSize();
            }
            float rate = format.getFormat().getSampleRate();
            AudioFormat at48k = new AudioFormat(48000, 16, format.getFormat().getChannels(), true, false);
            long resampled;
            try (AudioInputStream pcm = AudioSystem.getAudioInputStream(at48k, AudioSystem.getAudioInputStream(file))) {
                resampled = pcm.readAllBytes().length / at48k.getFrameSize();
            }
            long expectedResampled = Math.round(expected * 48000.0 / rate);
            boolean ok = frames == expected && Math.abs(resampled - expectedResampled) <= 2;
            failed |= !ok;
            System.out.printf("%s %s: %s, %s, %d frames (%d expected), %d at 48 kHz (%d expected)%n",
                    ok ? "ok" : "FAILED", file.getName(), format.getType(), format.getFormat(), frames, expected,
                    resampled, expectedResampled);
        }
        System.exit(failed ? 1 : 0);
    }
}
