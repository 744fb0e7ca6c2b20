#include "records/report_of_frame.h"

#include "decoder/value_field_names.h"

ReportContent ReportOfFrame(const QString &date, const QString &time, const QString &beacon,
                            const QString &callSign, const BeaconFrame &frame)
{
    ReportContent content;
    content.Date = date;
    content.Time = time;
    content.Beacon = beacon;
    content.CallSign = callSign;
    for (std::size_t i = 0; i < std::size_t(ValueFieldCount); ++i) {
        content.Captions[i] = QString::fromUtf8(ValueFieldNames[i].caption);
        content.Values[i] = frame.Values[i];
        content.Units[i] = QString::fromUtf8(ValueFieldNames[i].unit);
    }
    return content;
}
