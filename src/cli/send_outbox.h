#pragma once

#include "cli/cli_options.h"
#include "share/share_settings.h"

/// tarnel-decode --share, the user asking to send now: posts every frame
/// waiting in the outbox of the run's history to the server of sharing,
/// whatever its back-off, waiting for each answer, and prints "N sent, M
/// rejected, K failed." on standard output, then, while frames still wait,
/// how many and the last cause ("1 frame still waits to be shared: HTTP 500
/// from the server."). Each failure is told once on standard error. After
/// a post that got no answer in time no other frame is tried, and the run
/// says so. Returns the exit status: 1 when sharing is off, the outbox
/// could not be used, a frame was rejected, or any frame still waits.
int SendOutbox(const CliOptions &options, const ShareSettings &sharing);
