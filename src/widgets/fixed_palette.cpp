#include "widgets/fixed_palette.h"

#include "decoder/colour.h"
#include "widgets/qt_colour.h"

QPalette FixedPalette()
{
    const QColor ground = ToQColor(Colours::LightGrey);
    const QColor black = ToQColor(Colours::Black);
    const QColor white = ToQColor(Colours::White);
    const QColor grey = ToQColor(Colours::Grey);
    // Bevels of buttons and frames, lighter and darker than the ground.
    QPalette palette(black, ground, white, QColor(0xA0, 0xA0, 0xA0), QColor(0xC0, 0xC0, 0xC0), black, white,
                     white, ground);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(QPalette::ToolTipText, black);
    palette.setColor(QPalette::PlaceholderText, grey);
    palette.setColor(QPalette::Link, ToQColor(Colours::Blue));
    palette.setColor(QPalette::AlternateBase, ground);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, grey);
    return palette;
}
