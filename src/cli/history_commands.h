#pragma once

#include "cli/cli_options.h"

/// tarnel-decode --import: the files' frames into the history; "N frames
/// added, M already present, K skipped." on standard output, each file that
/// could not be read and a failure of the store on standard error. Returns
/// the exit status: 1 when a file could not be read (the others are
/// imported) or the store failed.
int ImportIntoHistory(const CliOptions &options);

/// tarnel-decode --export: the history's frames in options.ExportRange as
/// CSV on standard output, oldest first, exactly as the History window
/// exports them. The history is opened read only (HistoryStore::openReadOnly):
/// a missing, damaged or foreign file is an error and stays as it is.
/// Returns the exit status: 1 when the store or the output failed.
int ExportHistory(const CliOptions &options);
