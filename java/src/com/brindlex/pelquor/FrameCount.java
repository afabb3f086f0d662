package com.brindlex.pelquor;

import javax.sound.sampled.AudioSystem;

/**
 * The number of frames of a probed file, recovered from what the probe reports.
 * The probe counts N = frames per packet × packets and reports the duration as
 * N × 1000 / rate truncated to milliseconds and the packet rate as rate / frames
 * per packet. The packet rate gives the frames per packet; when a millisecond
 * holds fewer frames than a packet, only one multiple of it has that duration.
 * Linear PCM (one frame a packet) is never fixed this way, and FLAC and ALAC
 * are not either: their last packet holds fewer frames than the others.
 */
final class FrameCount {
    private FrameCount() {}

    /** N, or {@code AudioSystem.NOT_SPECIFIED} when the values leave it open or it is above an int's range. */
    static int of(CAAudioFormat format, long durationMillis) {
        String codec = format.getEncoding().toString();
        if (codec.equals("flac") || codec.equals("alac")) {
            return AudioSystem.NOT_SPECIFIED;
        }
        long frames = frames(format.getSampleRate(), format.getFrameRate(), durationMillis);
        return frames <= Integer.MAX_VALUE ? (int) frames : AudioSystem.NOT_SPECIFIED;
    }

    private static long frames(float sampleRate, float packetRate, long durationMillis) {
        if (durationMillis < 0 || !(sampleRate > 0) || Float.isInfinite(packetRate)) {
            return AudioSystem.NOT_SPECIFIED;
        }
        if (Float.isNaN(packetRate)) {
            return durationMillis == 0 ? 0 : AudioSystem.NOT_SPECIFIED; // no packets at all
        }
        if (!(packetRate > 0)) {
            return AudioSystem.NOT_SPECIFIED;
        }
        double rate = sampleRate;
        long framesPerPacket = Math.round(rate / packetRate);
        if (framesPerPacket < 1 || Math.abs((float) (rate / framesPerPacket) - packetRate) > Math.ulp(packetRate)) {
            return AudioSystem.NOT_SPECIFIED;
        }
        long first = (long) Math.floor(durationMillis * rate / 1000.0 / framesPerPacket) - 1;
        long found = AudioSystem.NOT_SPECIFIED;
        for (long packets = Math.max(0, first); packets <= first + 3; packets++) {
            long frames = packets * framesPerPacket;
            if ((long) ((double) (frames * 1000) / rate) == durationMillis) {
                if (found != AudioSystem.NOT_SPECIFIED) {
                    return AudioSystem.NOT_SPECIFIED;
                }
                found = frames;
            }
        }
        return found;
    }
}
