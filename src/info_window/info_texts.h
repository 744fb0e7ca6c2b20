#pragma once

#include <QString>

// The fixed texts of the Info window. The four author texts are build settings;
// only info_texts.cpp sees the generated header, everyone else asks here.

/// Homepage address, exactly as configured (TARNEL_HOMEPAGE); may be empty.
QString InfoHomepage();

/// E-mail address without a scheme, exactly as configured (TARNEL_EMAIL).
QString InfoEmail();

/// Author's call sign (TARNEL_AUTHOR_CALL).
QString InfoAuthorCall();

/// Copyright line (TARNEL_COPYRIGHT).
QString InfoCopyright();

/// "Version 2.3    (13 August 2010)": one blank after "Version", four before
/// the parenthesis. Always the same text; the window builds it when it loads.
QString VersionLine();
