#pragma once

#include "cli/output_buffer.h"
#include "decoder/beacon_frame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QStringView>

/// The locale the CSV rows are decoded in: numbers for machines, a point for
/// decimals and no grouping.
QLocale CsvLocale();

/// Appends one RFC 4180 field, quoted by the history export's rule
/// (csv_quoting.h). A text a spreadsheet would run as a formula gets the
/// export's FormulaMark in front ("'=1+2"); numbers such as "-26" stay
/// numbers. Every field of a row (call sign, beacon, status and values) is
/// written so.
void AppendCsvField(OutputBuffer &out, QStringView text);

/// The header row, ending CR LF: "UTC Time", "Call Sign", "Beacon",
/// "Complete", "Power Mode", then a column for each value field, named as the
/// history's CSV export names them (ValueFieldTitle: "Solar Cell Voltage
/// [V]"), so the columns both have are named alike.
void AppendCsvHeader(OutputBuffer &out);

/// The first two fields of every row of a run, each with its comma: the
/// time of reception in the history's form ("2010-08-13T21:38:00Z", empty
/// when the run's date and time texts are not one) and the call sign. Made
/// once per run, as both are the same for every beacon of it.
QByteArray CsvRowLead(QStringView utcTime, QStringView callSign);

/// One row, ending CR LF, for a frame decoded in CsvLocale(): lead (see
/// CsvRowLead), the beacon as read, 1 or 0 for complete, the status caption (empty when the mode is
/// unknown), and the value texts in value field order. The voltages
/// and currents of a decoded frame are the decoder's texts without grouping
/// ("1600.00"); counters, the temperature and table texts stand as decoded.
void AppendCsvRow(OutputBuffer &out, QByteArrayView lead, QStringView beacon, const BeaconFrame &frame);
