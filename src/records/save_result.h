#pragma once

#include <QString>

/// The outcome of one save or append. Path is the file's path whenever it
/// could be built (also on failure); Error is a plain-text message, empty
/// when Ok.
struct SaveResult
{
    bool Ok = false;
    QString Path;
    QString Error;
};
