#pragma once

#include <QList>
#include <QString>
#include <QStringView>

/// Character positions (counted from 1) as decimal numbers joined by
/// separator: "3, 17" for the windows' texts. The history file keeps them
/// joined by "," ("3,17"), and its files out there rely on that form.
QString PositionsText(const QList<int> &positions, QStringView separator = u", ");
