#pragma once

#include <QString>

/// A failure of the file system in words a user acts on, followed by the
/// system's own text in brackets: "the disk is full (No space left on
/// device)". Causes without words of their own give the system's text alone.
QString FailureCause(int error);
