/*
 * Builds the two fonts the windows are laid out for, each listing families in order of preference
 * so that Qt takes the first one installed.
 */
#include "widgets/window_fonts.h"

#include <QStringList>

namespace WindowFonts {

QFont Dialog(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
                      QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")});
    // Fractional point sizes are kept, so the default of 8.25 is not rounded.
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont Fixed(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                      QStringLiteral("Courier")});
    // The style hint and fixed pitch let Qt pick some monospace face when none of the listed
    // families is present.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace WindowFonts
