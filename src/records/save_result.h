#pragma once

#include <QString>

/// The outcome of one save. Path is the report file's path whenever it could
/// be built (also on failure); Error is a plain-text message for the user,
/// empty when Ok.
struct SaveResult
{
    bool Ok = false;
    QString Path;
    QString Error;
};
