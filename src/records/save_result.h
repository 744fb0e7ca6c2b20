#pragma once

#include <QByteArray>
#include <QString>

/// The outcome of one save or append.
struct SaveResult
{
    bool Ok = false;
    /// The file's path for showing, whenever it could be built (also on
    /// failure); empty when the save was refused before a path was made.
    /// A byte of the path that is not valid UTF-8 shows as U+FFFD.
    QString Path;
    /// The same path as the file system's bytes: the one to open the file by.
    QByteArray FilePath;
    /// A plain-text message, empty when Ok.
    QString Error;
    /// The errno of a failure of the file system, 0 for any other outcome.
    int SystemError = 0;
    /// Set when the report went somewhere other than the program's folder:
    /// says where and why, for the user to read beside a success.
    QString Note;
};
