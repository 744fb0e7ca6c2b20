#pragma once

#include <QString>

#include <array>

/// Number of value lines in a report, one per value field.
inline constexpr int ReportValueCount = 14;

/// What one report is made of: the texts as the window holds them at the
/// moment of saving, captions with their trailing blanks.
struct ReportContent
{
    QString Date;
    QString Time;
    QString Beacon;
    QString CallSign;
    std::array<QString, ReportValueCount> Captions;
    std::array<QString, ReportValueCount> Values;
    std::array<QString, ReportValueCount> Units;
};
