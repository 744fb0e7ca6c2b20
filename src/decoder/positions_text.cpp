#include "decoder/positions_text.h"

QString PositionsText(const QList<int> &positions, QStringView separator)
{
    QString text;
    for (const int position : positions) {
        if (!text.isEmpty())
            text += separator;
        text += QString::number(position);
    }
    return text;
}
