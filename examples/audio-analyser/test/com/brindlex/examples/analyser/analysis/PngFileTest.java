package com.brindlex.examples.analyser.analysis;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Random;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The PNG files the analyser writes, read back by the JDK's own PNG reader. Needs no display. */
class PngFileTest {
    @TempDir
    Path folder;

    @Test
    void picturesReadBackPixelForPixel() throws Exception {
        // Noise (every filter byte and many IDAT chunks), flat colour and gradients, odd sizes.
        Random random = new Random(7);
        int[][] sizes = {{1, 1}, {3, 2}, {1200, 720}, {517, 93}};
        for (int[] size : sizes) {
            BufferedImage image = new BufferedImage(size[0], size[1], BufferedImage.TYPE_INT_RGB);
            for (int y = 0; y < size[1]; y++) {
                for (int x = 0; x < size[0]; x++) {
                    int rgb = y < size[1] / 3 ? random.nextInt(1 << 24)
                            : y < 2 * size[1] / 3 ? 0x2B1D4A : (x * 255 / size[0]) << 16 | (y * 255 / size[1]) << 8 | 0x80;
                    image.setRGB(x, y, rgb);
                }
            }
            Path png = folder.resolve(size[0] + "x" + size[1] + ".png");
            PngFile.write(image, png);
            BufferedImage read = ImageIO.read(png.toFile());
            assertEquals(size[0], read.getWidth());
            assertEquals(size[1], read.getHeight());
            int[] expected = image.getRGB(0, 0, size[0], size[1], null, 0, size[0]);
            int[] actual = read.getRGB(0, 0, size[0], size[1], null, 0, size[0]);
            assertArrayEquals(expected, actual, size[0] + "x" + size[1]);
            assertEquals((byte) 0x89, Files.readAllBytes(png)[0]);
        }
    }
}
