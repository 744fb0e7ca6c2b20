#pragma once

#include "decoder/value_field.h"

#include <QString>

#include <array>

/// What one report is made of: the texts as the window holds them at the
/// moment of saving, captions with their trailing blanks.
struct ReportContent
{
    QString Date;
    QString Time;
    QString Beacon;
    QString CallSign;
    std::array<QString, ValueFieldCount> Captions;
    std::array<QString, ValueFieldCount> Values;
    std::array<QString, ValueFieldCount> Units;
};
