package com.brindlex.examples.analyser.window;

import java.awt.Color;
import java.awt.Graphics;
import java.awt.Rectangle;
import java.awt.Shape;
import java.awt.geom.Rectangle2D;
import javax.swing.text.BadLocationException;
import javax.swing.text.JTextComponent;
import javax.swing.text.LayeredHighlighter;
import javax.swing.text.Position;
import javax.swing.text.View;

/** A red wavy underline, the mark of a misspelt word. */
final class SquigglePainter extends LayeredHighlighter.LayerPainter {
    static final SquigglePainter MISSPELT = new SquigglePainter(new Color(0xD0, 0x10, 0x20));

    private final Color colour;

    private SquigglePainter(Color colour) {
        this.colour = colour;
    }

    @Override
    public void paint(Graphics g, int p0, int p1, Shape bounds, JTextComponent c) {
        // Painted per view through paintLayer.
    }

    @Override
    public Shape paintLayer(Graphics g, int offs0, int offs1, Shape bounds, JTextComponent c, View view) {
        Rectangle r;
        try {
            Shape s = view.modelToView(offs0, Position.Bias.Forward, offs1, Position.Bias.Backward, bounds);
            r = s instanceof Rectangle ? (Rectangle) s : s.getBounds();
        } catch (BadLocationException e) {
            return null;
        }
        g.setColor(colour);
        int base = r.y + r.height - 2;
        for (int x = r.x; x < r.x + r.width; x += 4) {
            g.drawLine(x, base, x + 2, base - 2);
            g.drawLine(x + 2, base - 2, x + 4, base);
        }
        return new Rectangle2D.Double(r.x, base - 2, r.width, 3).getBounds();
    }
}
