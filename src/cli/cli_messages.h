#pragma once

#include <QString>

#include <cstdio>

/// Writes text to stream in the system's 8-bit encoding, at once.
void Print(std::FILE *stream, const QString &text);

/// One line on standard error: "tarnel-decode: " and the message.
void PrintWarning(const QString &message);
