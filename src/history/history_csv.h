#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/time_range.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class HistoryStore;
class QIODevice;

/// The header row, ending CR LF: "UTC Time", "Call Sign", "Source",
/// "Beacon", then the fourteen captions in value field order without their
/// trailing blanks, each followed by its unit in brackets where it has one
/// ("Solar Cell Voltage [V]"), as tarnel-decode --csv names them.
QByteArray HistoryCsvHeader();

/// Appends one RFC 4180 row, ending CR LF, in UTF-8: the stored time
/// ("2010-08-13T21:38:00Z", or "time unknown"), call sign, source name, beacon, and the
/// fourteen values with C-locale numbers without grouping: volts and
/// milliamperes with two decimals ("1600.00"), everything else whole
/// ("-26"); an unknown value is an empty field. A field is quoted when it
/// holds a comma, a double quote, CR or LF or begins or ends with a blank.
void AppendHistoryCsvRow(QByteArray &out, const HistoryRow &row);

/// Writes the header and every frame received in range, oldest first, to
/// device, in blocks: the rows are never all in memory at once. A failing
/// write stops the export with a message.
HistoryResult ExportHistoryCsv(HistoryStore &store, QIODevice &device, const TimeRange &range = {});

/// What a history CSV file holds.
struct ParsedHistoryCsv
{
    QList<HistoryFrame> Frames;
    /// Rows that did not parse.
    int Skipped = 0;
};

/// Whether bytes begin with the header row (ending CR LF or LF).
bool IsHistoryCsv(QByteArrayView bytes);

/// The frames of an export as ExportHistoryCsv writes it (header row
/// first), so an export can be imported into another history. As with
/// reports the beacon is the authority: a row counts as skipped unless it
/// has every column, a stored-form time, a known source, and value fields
/// exactly as the beacon's values are written. LF line ends are read too.
/// The frames keep their source; they have no report file.
ParsedHistoryCsv ParseHistoryCsv(QByteArrayView bytes);
