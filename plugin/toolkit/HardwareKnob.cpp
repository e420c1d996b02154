/*
 * Derives a knob's look from a slider and paints the knob in layers. The value becomes an angle
 * that both the coloured arc and the pointer dot use, so the two agree. Behind the cap come the
 * arcs, the shadow and the cylinder wall; on it come the grooves, the rim, the disabled veil and
 * the pointer. Sizes derive from the bounds, with lower limits that keep thin details visible on
 * small knobs.
 */
#include "HardwareKnob.h"

#include <cmath>

namespace bv::ui
{
HardwareKnobStyle hardwareKnobStyleFor(juce::Slider& slider, juce::Colour accent)
{
    HardwareKnobStyle style;
    style.accentColour = accent;
    // isEnabled() is false as soon as the slider or any parent is disabled.
    style.enabled = slider.isEnabled();
    // Both tests are strict, so a range that merely starts or ends at 0 is not bipolar here.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        style.bipolar = true;
        // The slider's own mapping is used, so a skewed range still puts the origin where its 0
        // sits. A linear range of -12 to 36 gives 0.25.
        style.origin = static_cast<float>(slider.valueToProportionOfLength(0.0));
    }
    else
    {
        // The origin keeps its default of 0.5 in this case.
        style.bipolar = static_cast<bool>(slider.getProperties().getWithDefault("bipolar", false));
    }
    return style;
}

namespace
{
// Angles run clockwise from 12 o'clock and y grows downwards, hence sine for x and minus cosine
// for y: angle 0 is straight above the centre.
juce::Point<float> onCircle(juce::Point<float> centre, float distance, float angle)
{
    return {centre.x + distance * std::sin(angle), centre.y - distance * std::cos(angle)};
}

juce::Rectangle<float> circleAt(juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float>(diameter, diameter).withCentre(centre);
}

void strokeArc(juce::Graphics& g, juce::Point<float> c, float radius, float from, float to,
               const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, stroke);
}
} // namespace

void drawHardwareKnob(juce::Graphics& g, juce::Rectangle<float> bounds, float proportion, float a1, float a2,
                      const HardwareKnobStyle& style)
{
    const float s = std::min(bounds.getWidth(), bounds.getHeight()) * style.sizeRatio;
    // Written as a negated comparison so that a size that is not a number also returns.
    if (!(s >= 8.0f))
        return;
    const float r = s / 2.0f;
    const auto c = bounds.getCentre();
    const float f = style.enabled ? 1.0f : 0.45f;
    const float a0 = style.bipolar ? a1 + style.origin * (a2 - a1) : a1;
    // With travel -2.4 to 2.4, proportion 0.25 gives -1.2. A bipolar origin of 0.5 gives a0 = 0,
    // so the arc must run from av to a0, which is why the ends are sorted below.
    const float av = a1 + juce::jlimit(0.0f, 1.0f, proportion) * (a2 - a1);

    const float t = std::max(0.07f * r, 1.6f);
    const juce::PathStrokeType arcStroke(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(juce::Colour(0x009AA0A7).withAlpha(0.35f * f));
    strokeArc(g, c, r - 1.0f, a1, a2, arcStroke);

    if (std::max(av, a0) - std::min(av, a0) > 0.001f)
    {
        // Scales the accent's own alpha instead of replacing it: 200 becomes 90 on a disabled
        // knob. The 8-bit type selects the 0-255 overload of withAlpha.
        const auto alpha =
            static_cast<juce::uint8>(std::min(255, juce::roundToInt(style.accentColour.getAlpha() * f)));
        g.setColour(style.accentColour.withAlpha(alpha));
        strokeArc(g, c, r - 1.0f, std::min(av, a0), std::max(av, a0), arcStroke);
    }
    if (style.bipolar)
    {
        g.setColour(juce::Colour(0x006B7178).withAlpha(f));
        g.fillEllipse(circleAt(onCircle(c, r - 1.0f, a0), 1.4f * t));
    }

    // The cap sits L above the centre and the base L below it, so the whole cylinder stays centred
    // in the arc.
    const float R = 0.74f * r, D = 2.0f * R, L = 0.11f * R;
    const float X = c.x - R, Y = c.y - L - R;
    const juce::Point<float> capCentre(c.x, c.y - L);
    const juce::Rectangle<float> capBox(X, Y, D, D);
    const juce::Rectangle<float> baseBox(X, Y + 0.22f * R, D, D);

    g.setColour(juce::Colours::black.withAlpha(0.07f * f));
    // The three translucent discs overlap, so the shadow is darkest near the base and fades
    // towards the lower right.
    for (int i = 3; i >= 1; --i)
    {
        const float fi = static_cast<float>(i);
        g.fillEllipse(baseBox.translated(0.05f * R * fi, 0.07f * R * fi).expanded(0.03f * R * fi));
    }

    juce::Path wall;
    wall.addEllipse(baseBox);
    // This band joins cap and base at their widest points, giving the cylinder straight sides.
    wall.addRectangle(X, c.y - L, D, 0.22f * R);
    juce::ColourGradient wallFill(juce::Colour(0xFFC9CDD2), X, 0.0f, juce::Colour(0xFF7D838A), X + D, 0.0f,
                                  false);
    wallFill.addColour(0.35, juce::Colour(0xFFB3B8BE));
    g.setGradientFill(wallFill);
    g.fillPath(wall);

    g.setColour(juce::Colours::black.withAlpha(0.25f * f));
    g.drawEllipse(X + 0.3f, Y + 0.22f * R + 0.3f, D - 0.6f, D - 0.6f, 0.8f);

    juce::ColourGradient face(juce::Colour(0xFFF3F4F6), X + 0.3f * R, Y + 0.2f * R, juce::Colour(0xFFBFC4C9),
                              X + D, Y + D, true);
    face.addColour(0.6, juce::Colour(0xFFDADDE1));
    g.setGradientFill(face);
    g.fillEllipse(capBox);

    // The grooves stay at full strength on a disabled knob.
    const float step = std::max(0.09f * R, 1.5f);
    g.setColour(juce::Colour(0x09000000));
    // The minimum step keeps the rings apart on small knobs: R = 10 gives a step of 1.5 and radii
    // 2.5, 4, 5.5, 7 and 8.5.
    for (int k = 0;; ++k)
    {
        const float radius = 0.25f * R + static_cast<float>(k) * step;
        if (!(radius < 0.95f * R))
            break;
        g.drawEllipse(circleAt(capCentre, 2.0f * radius), 0.6f);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.95f * f), X, Y,
                                           juce::Colour(0x008D939A).withAlpha(f), X + D, Y + D, false));
    g.drawEllipse(X + 0.5f, Y + 0.5f, D - 1.0f, D - 1.0f, std::max(0.045f * R, 0.9f));

    // The veil goes on before the pointer, which has its own faded colour and would otherwise be
    // dimmed twice.
    if (!style.enabled)
    {
        g.setColour(juce::Colour(0x80D6D9DD));
        g.fillEllipse(capBox);
    }

    const auto pointer = onCircle(capCentre, 0.66f * R, av);
    const float d = std::max(0.2f * R, 2.6f);
    g.setColour(juce::Colour(0xB2FFFFFF));
    // The light dot lies 0.6 lower than the dark one drawn over it, leaving a bright lower edge.
    g.fillEllipse(circleAt(pointer.translated(0.0f, 0.6f), d));
    g.setColour(juce::Colour(style.enabled ? 0xFF2A2D31 : 0x802A2D31));
    g.fillEllipse(circleAt(pointer, d));
}
} // namespace bv::ui
