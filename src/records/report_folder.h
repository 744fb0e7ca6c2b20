#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// The folder below the user's data folder (~/.local/share) where reports go
/// when the program's own folder cannot take them. Both programs share it,
/// so tarnel-decode --save appends to the same files as the window.
inline constexpr char DataFolderName[] = "tarnel-1";

/// The folder part of a program's path as the file system gives it: all
/// before the last '/' ("/" for a program in the root), bytes unchanged, a
/// '\' an ordinary character. Empty when path holds no '/' at all.
QByteArray FolderOfProgramPath(QByteArrayView path);

/// The folder of the running program, as the file system's bytes: read from
/// the running executable (/proc/self/exe on Linux), never decoded and
/// encoded again, so a name that is not valid UTF-8 stays the same folder.
/// Empty with error set when it cannot be found.
QByteArray ProgramFolder(QString &error);

/// The user's data folder for reports (QStandardPaths::GenericDataLocation
/// + "/" + DataFolderName), as bytes; it may not exist yet. Empty when the
/// system has no data folder for the user.
QByteArray DataReportFolder();

/// Makes folder and the folders above it that are missing (0700, as the
/// XDG base directories ask). False with errno set on failure.
bool MakeFolders(const QByteArray &folder);
