#pragma once

#include "cli/cli_options.h"
#include "share/share_settings.h"

/// tarnel-decode --share: posts every frame due in the outbox of the run's
/// history to the server of sharing, waiting for each answer, and prints
/// "N sent, M rejected, K failed." on standard output (each failure's reply
/// on standard error). Returns the exit status: 1 when sharing is off, the
/// outbox could not be used, or any frame was rejected or failed (failed
/// ones wait for their retry).
int SendOutbox(const CliOptions &options, const ShareSettings &sharing);
