#include "history_window/series_envelope.h"

#include <algorithm>
#include <array>
#include <cmath>

QList<QPointF> SeriesEnvelope(const QList<QPointF> &points, qreal from, qreal to, int columns)
{
    const auto byX = [](const QPointF &p, qreal x) { return p.x() < x; };
    auto begin = std::lower_bound(points.cbegin(), points.cend(), from, byX);
    auto end = std::upper_bound(points.cbegin(), points.cend(), to,
                                [](qreal x, const QPointF &p) { return x < p.x(); });
    if (begin != points.cbegin())
        --begin;
    if (end != points.cend())
        ++end;
    // Four points a column is all a column can show.
    if (columns < 1 || !(to > from) || end - begin <= 4 * qsizetype(columns))
        return QList<QPointF>(begin, end);

    QList<QPointF> kept;
    kept.reserve(4 * columns + 2);
    const qreal width = (to - from) / columns;
    const auto columnOf = [&](const QPointF &p) { return qBound(-1, int(std::floor((p.x() - from) / width)), columns); };
    for (auto at = begin; at != end;) {
        const int column = columnOf(*at);
        auto first = at;
        auto low = at;
        auto high = at;
        for (; at != end && columnOf(*at) == column; ++at) {
            if (at->y() < low->y())
                low = at;
            if (at->y() > high->y())
                high = at;
        }
        const auto last = at - 1;
        std::array<decltype(at), 4> column4{first, low, high, last};
        std::sort(column4.begin(), column4.end());
        const auto unique = std::unique(column4.begin(), column4.end());
        for (auto p = column4.begin(); p != unique; ++p)
            kept << **p;
    }
    return kept;
}
