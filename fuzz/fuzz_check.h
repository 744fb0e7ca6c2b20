#pragma once

#include <QString>
#include <QStringView>

#include <cstdio>
#include <cstdlib>
#include <string>

/// A text as it can be read in a log: printable ASCII as it stands, every
/// other UTF-16 unit as \uXXXX, so a lone surrogate or a control character
/// shows up in a failure message.
inline std::string Shown(QStringView text)
{
    std::string shown = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\' && u != u'"') {
            shown += char(u);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(u));
            shown += escaped;
        }
    }
    return shown + "\"";
}

/// Stops the run when a rule that must hold for every input is broken.
/// abort() makes libFuzzer keep the input as a crash file for the test that
/// mends the fault.
[[noreturn]] inline void FuzzFailure(const char *rule, const char *file, int line, const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: rule broken: %s\n  %s\n", file, line, rule, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                   \
    do {                                                                \
        if (!(condition))                                               \
            FuzzFailure(#condition, __FILE__, __LINE__, (detail));      \
    } while (false)

/// The fuzzer's bytes as a text: UTF-8 (invalid sequences become U+FFFD, as
/// when text is read from a file), or with utf16 set, raw UTF-16 units in
/// native byte order, which is the only way to reach lone surrogates and
/// every other unit a text box can hold.
inline QString TextFromBytes(const char *data, std::size_t size, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(data, qsizetype(size));
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<unsigned char>(data[2 * i]);
        const auto high = static_cast<unsigned char>(data[2 * i + 1]);
        text[i] = QChar(char16_t(low | (high << 8)));
    }
    return text;
}
