#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/time_range.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

class HistoryStore;
class QIODevice;

/// The header row, ending CR LF: "UTC Time", "Call Sign", "Source",
/// "Beacon", then the captions of every value field in value field order without their
/// trailing blanks, each followed by its unit in brackets where it has one
/// ("Solar Cell Voltage [V]"), as tarnel-decode --csv names them.
QByteArray HistoryCsvHeader();

/// Appends one RFC 4180 row, ending CR LF, in UTF-8: the stored time
/// ("2010-08-13T21:38:00Z", or "time unknown"), call sign, source name, beacon, and the
/// values with C-locale numbers without grouping: volts and
/// milliamperes with two decimals ("1600.00"), everything else whole
/// ("-26"); an unknown value is an empty field. A call sign or beacon a
/// spreadsheet would run as a formula gets a FormulaMark in front
/// ("'=1+2"). Fields are quoted by the rule of csv_quoting.h.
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

/// Whether bytes begin with an export's header row (ending CR LF or LF):
/// HistoryCsvHeader, or the header of an export written before later value
/// fields were added, which names the first FirstFormatValueFieldCount or
/// more of them.
bool IsHistoryCsv(QByteArrayView bytes);

/// Reads an export as ExportHistoryCsv writes it (header row first), so an
/// export can be imported into another history. The header tells the value
/// columns (see IsHistoryCsv); after any other header every row is skipped.
/// As with reports the beacon
/// is the authority: a row counts as skipped unless it has every column, a
/// stored-form time, a known source, and value fields exactly as the
/// beacon's values are written. LF line ends are read too. Call signs and
/// beacons are read back without the mark written before a text a
/// spreadsheet would take for a formula. The frames keep their source; they
/// have no report file.
///
/// The bytes may come in pieces of any size, cut anywhere. Memory stays
/// bounded: a row longer than MaxRowBytes (no export has one) is read
/// through and skipped.
class HistoryCsvParser
{
public:
    static constexpr qsizetype MaxRowBytes = qsizetype(1) << 16;

    /// The next bytes of the file, header row first.
    void feed(QByteArrayView bytes);
    /// The end of the file: a last row without a line end counts too.
    void finish();
    /// The frames read since the last call, in file order.
    QList<HistoryFrame> takeFrames();
    /// Rows skipped so far.
    int skipped() const { return m_skipped; }
    /// The value columns the header row names; none before the header row
    /// has ended or when it is not an export's.
    std::optional<int> valueColumns() const { return m_valueColumns; }

private:
    void endRecord();

    bool m_headerDone = false;
    std::optional<int> m_valueColumns;
    bool m_quoted = false;
    /// A quote just closed a quoted stretch: a second one is a quote in the text.
    bool m_quoteClosed = false;
    bool m_tooLong = false;
    qsizetype m_rowBytes = 0;
    QList<QByteArray> m_fields;
    QByteArray m_field;
    QList<HistoryFrame> m_frames;
    int m_skipped = 0;
};

/// The frames of bytes holding a whole export (see HistoryCsvParser); a
/// text without the header row is one skipped row, an empty one none.
ParsedHistoryCsv ParseHistoryCsv(QByteArrayView bytes);
