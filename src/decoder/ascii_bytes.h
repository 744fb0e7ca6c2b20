#pragma once

#include <QByteArrayView>

/// Whether every byte is below 0x80: such bytes read the same in UTF-8,
/// Latin-1 and Windows-1252, and widen to text one byte a character.
inline bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}
