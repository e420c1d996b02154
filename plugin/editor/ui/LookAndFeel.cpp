/*
 * Paints JUCE's controls in the hardware style. The constructor fills the colour ids that controls
 * and the inherited drawing code look up, while the methods here mostly take palette colours
 * directly and leave keycaps and metal knobs to the bv helpers. A text button is painted in two
 * calls, background and then text, so both have to handle the disabled state. Frame sizes are
 * clamped at 0 because a control may be painted smaller than its margins.
 */
#include "ui/LookAndFeel.h"

#include "HardwareDrawing.h"
#include "HardwareKnob.h"
#include "ui/Palette.h"

namespace ui
{
LookAndFeel::LookAndFeel()
{
    const std::pair<int, juce::Colour> table[] = {
        {juce::ResizableWindow::backgroundColourId, bg},
        {juce::Label::textColourId, text},
        {juce::ComboBox::backgroundColourId, panelHi},
        {juce::ComboBox::textColourId, juce::Colours::white},
        {juce::ComboBox::outlineColourId, juce::Colours::transparentBlack},
        {juce::ComboBox::arrowColourId, textDim},
        {juce::PopupMenu::backgroundColourId, panelHi},
        {juce::PopupMenu::textColourId, text},
        {juce::PopupMenu::highlightedBackgroundColourId, accent},
        {juce::PopupMenu::highlightedTextColourId, ink},
        {juce::PopupMenu::headerTextColourId, accent},
        {juce::TextButton::buttonColourId, panelHi},
        {juce::TextButton::buttonOnColourId, accent},
        {juce::TextButton::textColourOffId, ink},
        {juce::TextButton::textColourOnId, ink},
        {juce::Slider::textBoxTextColourId, textDim},
        {juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack},
        {juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack},
        {juce::Slider::textBoxHighlightColourId, accent.withAlpha(static_cast<juce::uint8>(0x66))},
        {juce::TooltipWindow::backgroundColourId, panelHi.brighter(0.1f)},
        {juce::TooltipWindow::textColourId, text},
        {juce::TooltipWindow::outlineColourId, accent2},
        {juce::ToggleButton::textColourId, text},
        {juce::ToggleButton::tickColourId, accent},
    };
    // These are defaults: a colour set on a component itself still wins, as with the text box
    // colours Knob gives its slider.
    for (const auto& [id, colour] : table)
        setColour(id, colour);
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    const juce::Rectangle<float> r(1.0f, 1.0f, std::max(0.0f, static_cast<float>(button.getWidth()) - 2.0f),
                                   std::max(0.0f, static_cast<float>(button.getHeight()) - 2.0f));
    // A button 22 pixels high leaves r 20 high and gets a radius of 5; from 34 pixels up the
    // radius stays at 8.
    const float radius = std::min(0.25f * r.getHeight(), 8.0f);
    // A button whose "hero" property is true stays lit whatever its toggle state.
    const bool lit =
        static_cast<bool>(button.getProperties().getWithDefault("hero", false)) || button.getToggleState();
    // isEnabled() is false when the button or any parent is disabled.
    const bool faded = !button.isEnabled();
    // The layer fades the finished keycap as one picture, so its overlapping parts don't show
    // through each other. Begin and end must stay paired under the same flag.
    if (faded)
        g.beginTransparencyLayer(0.4f);
    bv::hw::drawKeycap(g, r, lit, highlighted, down, radius);
    if (faded)
        g.endTransparencyLayer();
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // Starts at 42 percent of the button height, within 12 to 22, and drops a point at a time
    // while the text is too wide. A 30-pixel button starts at 12.6 and can go through 11.6 and
    // 10.6 to 9.6, where the 10.5 check stops it; a start at 22 ends at 14 after eight steps.
    auto result = font(juce::jlimit(12.0f, 22.0f, 0.42f * static_cast<float>(buttonHeight)), true);
    const auto& buttonText = button.getButtonText();
    const float room = static_cast<float>(button.getWidth()) - 10.0f;
    for (int i = 0; i < 8; ++i)
    {
        if (!(result.getStringWidthFloat(buttonText) > room && result.getHeight() > 10.5f))
            break;
        result = font(result.getHeight() - 1.0f, true);
    }
    return result;
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The text lies outside the background's transparency layer, so it repeats the 0.4 fade for a
    // disabled button. It is white in both toggle states; the table's text button colours are not
    // used here.
    g.setColour(juce::Colours::white.withAlpha(button.isEnabled() ? 1.0f : 0.4f));
    g.setFont(getTextButtonFont(button, h));
    // Text still too wide after the font has shrunk is squeezed to as little as 85 percent of its
    // width, on a single line.
    g.drawFittedText(button.getButtonText(), juce::Rectangle<int>(4, 2, w - 8, h - 4),
                     juce::Justification::centred, 1, 0.85f);
}

void LookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float w = std::max(0.0f, static_cast<float>(button.getWidth()) - 2.0f);
    const float h = std::max(0.0f, static_cast<float>(button.getHeight()) - 2.0f);
    const juce::Rectangle<float> r(1.0f, 1.0f, w, h);
    const bool on = button.getToggleState();
    if (on)
    {
        bv::hw::drawKeycap(g, r, true, highlighted, false, h / 2.0f);
    }
    else
    {
        g.setColour(highlighted ? panelHi.brighter(0.1f) : panelHi);
        g.fillRoundedRectangle(r, h / 2.0f);
        g.setGradientFill(chromeGradient(1.0f, h + 1.0f));
        // The extra half pixel of inset keeps the 1-pixel outline inside the filled pill.
        g.drawRoundedRectangle(1.5f, 1.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), h / 2.0f,
                               1.0f);
    }

    // s is the square at the left end that holds the thumb. With w = 60 and h = 20, m is 4.8 and
    // the thumb 10.4 across. It keeps this place in both states; the body and the text colour tell
    // on from off.
    const float m = 0.24f * h, s = std::min(w, h);
    const juce::Rectangle<float> thumb(m + 1.0f, m + 1.0f, std::max(0.0f, s - 2.0f * m),
                                       std::max(0.0f, h - 2.0f * m));
    g.setGradientFill(chromeGradient(thumb.getY(), thumb.getBottom()));
    g.fillEllipse(thumb);

    // The text gets what is left beside the thumb's square: 34 pixels for w = 60 and h = 20. A
    // square toggle has no room and shows the thumb alone.
    const float textWidth = w - s - 6.0f;
    if (textWidth <= 0.0f)
        return;
    g.setColour(on ? ink : text);
    g.setFont(font(13.0f, true));
    g.drawText(button.getButtonText(), juce::Rectangle<float>(s + 1.0f, 1.0f, textWidth, h),
               juce::Justification::centred, true);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(panelHi);
    g.setGradientFill(chromeGradient(0.0f, static_cast<float>(height)));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)),
               1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return font(15.0f, false);
}

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                               juce::ComboBox& box)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // isMouseOver(true) counts child components too; without it the highlight would go out while
    // the pointer is over the box's text label.
    bv::hw::drawKeycap(g, {0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f)}, false,
                       box.isMouseOver(true), false, 6.0f);
    juce::Path arrow;
    // The arrow is 8 pixels wide and spans w - 20 to w - 12.
    arrow.addTriangle(w - 20.0f, h / 2.0f - 2.0f, w - 12.0f, h / 2.0f - 2.0f, w - 16.0f, h / 2.0f + 3.0f);
    g.setColour(accent);
    g.fillPath(arrow);
}

juce::Font LookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return font(15.0f, true);
}

void LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label's right edge is 6 + width - 26 = width - 20, just where drawComboBox starts its
    // arrow. Change the two together or long text runs under the arrow.
    label.setBounds(6, 1, box.getWidth() - 26, box.getHeight() - 2);
    const auto wanted = getComboBoxFont(box);
    if (label.getFont() != wanted)
        label.setFont(wanted);
}

void LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    // The other linear styles, LinearBarVertical included, keep JUCE's own drawing.
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                               style, slider);
        return;
    }
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(width),
                fh = static_cast<float>(height);
    g.setColour(panelHi);
    g.fillRoundedRectangle(fx, fy, fw, fh, 8.0f);
    // At the minimum an 8-pixel stub stays, so the bar never looks empty.
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x73)));
    // sliderPos is the x coordinate where the fill ends: with fx = 10 and sliderPos = 60 the fill
    // is 50 wide.
    g.fillRoundedRectangle(fx, fy, std::max(sliderPos - fx, 8.0f), fh, 8.0f);
    g.setGradientFill(chromeGradient(fy, fy + fh));
    g.drawRoundedRectangle(fx + 0.5f, fy + 0.5f, std::max(0.0f, fw - 1.0f), std::max(0.0f, fh - 1.0f), 8.0f,
                           1.0f);
}

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds(static_cast<float>(x) + 2.0f, static_cast<float>(y) + 2.0f,
                                        std::max(0.0f, static_cast<float>(width) - 4.0f),
                                        std::max(0.0f, static_cast<float>(height) - 4.0f));
    // The fill colour is looked up on the slider itself, which is how the colour passed to a Knob
    // reaches the drawing.
    const auto style =
        bv::ui::hardwareKnobStyleFor(slider, slider.findColour(juce::Slider::rotarySliderFillColourId));
    bv::ui::drawHardwareKnob(g, bounds, sliderPos, rotaryStartAngle, rotaryEndAngle, style);
}
} // namespace ui
