#pragma once

#include "cli/output_buffer.h"
#include "decoder/beacon_frame.h"

#include <QLocale>
#include <QStringView>

/// The locale the CSV rows are decoded in: numbers for machines, a point for
/// decimals and no grouping.
QLocale CsvLocale();

/// Appends one RFC 4180 field: quoted, with its double quotes doubled, when
/// it holds a comma, a double quote, CR or LF, or begins or ends with a blank
/// (which some importers would trim, and blanks are part of a beacon).
void AppendCsvField(OutputBuffer &out, QStringView text);

/// The header row, ending CR LF: "Beacon", "Complete", "Power Mode", then
/// the fourteen captions in value field order, without their trailing blanks
/// and followed by the unit in brackets where there is one
/// ("Solar Cell Voltage [V]").
void AppendCsvHeader(OutputBuffer &out);

/// One row, ending CR LF, for a frame decoded in CsvLocale(): the beacon as
/// read, 1 or 0 for complete, the status caption (empty when the mode is
/// unknown), and the fourteen value texts in value field order. The voltages
/// and currents are written without the C locale's grouping comma
/// ("1600.00"); counters, the temperature and table texts stand as decoded.
void AppendCsvRow(OutputBuffer &out, QStringView beacon, const BeaconFrame &frame);
