#pragma once

#include <QString>

// Hand a link to the desktop (default browser, default mail client). Neither
// function looks at the outcome: when nothing is registered for the scheme the
// launch simply does not happen, and the program says nothing about it.

/// Opens `link` with the desktop's default handler for its scheme. Only space
/// characters (U+0020) are removed from both ends; tabs, line breaks and blanks
/// inside stay. An empty or blank-only text launches an empty URL, which the
/// desktop refuses.
void OpenLink(const QString &link);

/// Opens "mailto:" followed by `address` exactly as given: blanks anywhere,
/// leading and trailing ones included, are kept (sent as %20). Characters that
/// have a meaning in a URL keep it, so "a?subject=x" still carries a subject.
void SendMail(const QString &address);
