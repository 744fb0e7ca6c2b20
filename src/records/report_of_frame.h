#pragma once

#include "decoder/beacon_frame.h"
#include "records/report_content.h"

#include <QString>

/// The report of a decoded beacon as the window saves it: the frame's value
/// texts under the window's captions (trailing blanks kept) and units. The
/// beacon goes in as given; BuildReport writes it in upper case.
ReportContent ReportOfFrame(const QString &date, const QString &time, const QString &beacon,
                            const QString &callSign, const BeaconFrame &frame);
