#pragma once

#include <QString>

/// The program's settings file: "tarnel-1/tarnel-decoder.conf" in the
/// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), in
/// QSettings' native (INI) format. The window's own settings (its default
/// QSettings()) and the sharing settings, which tarnel-decode reads too,
/// are all in this one file.
QString SettingsFilePath();

/// Why the file at path cannot be read as settings: the cause in words,
/// empty when it is a regular file or nothing is there (the defaults).
/// What was opened is looked at, not the name, and the look never waits: a
/// FIFO, which QSettings would wait on for a writer for ever, is refused at
/// once, as are a device, a folder and a file that cannot be opened.
QString SettingsFileRefusal(const QString &path);

/// Makes the default QSettings() the program's settings file, before the
/// window program makes any QSettings: sets the application's and its
/// organisation's names and the user folder QSettings looks in. Settings an
/// older version kept in Qt's fallback file ("Unknown Organization") are
/// carried over once, where the program's file does not have them yet.
///
/// When the file cannot be used (see SettingsFileRefusal), QSettings() is a
/// file in a folder of this run's own instead, removed at exit: the program
/// runs with its defaults and saves nothing to the file. The return is then
/// what the user should be told, naming the file; otherwise it is empty.
QString UseSettingsFile();
