#pragma once

#include <QChar>
#include <QString>

#include <array>

/// A run of characters that change how the text around them is laid out
/// rather than standing for anything: they never go into a report file's
/// name, a report shows each as a blank, and one ends the call sign item.
struct ControlCharacterRange
{
    char16_t first;
    char16_t last;
    const char *kind; ///< how a message names them
};

/// C0 controls (tab, CR, LF, ESC, NUL ...), DEL and the C1 controls, the
/// direction marks, the line and paragraph separators, and the direction
/// embeddings, overrides and isolates, which could reverse how a name or a
/// report line reads.
inline constexpr std::array<ControlCharacterRange, 8> ControlCharacters{{
    {0x0000, 0x001F, "a control character"},
    {0x007F, 0x009F, "a control character"},
    {0x061C, 0x061C, "a direction mark"},
    {0x200E, 0x200F, "a direction mark"},
    {0x2028, 0x2028, "a line separator"},
    {0x2029, 0x2029, "a paragraph separator"},
    {0x202A, 0x202E, "a direction embedding or override"},
    {0x2066, 0x2069, "a direction isolate"},
}};

/// The range holding c, or nullptr when c is an ordinary character.
constexpr const ControlCharacterRange *FindControlCharacter(char16_t c)
{
    for (const ControlCharacterRange &range : ControlCharacters) {
        if (c >= range.first && c <= range.last)
            return &range;
    }
    return nullptr;
}

inline bool IsControlCharacter(QChar c)
{
    return FindControlCharacter(c.unicode()) != nullptr;
}

/// How a message names c: "U+001B, a control character" for a control
/// character, "U+D83D, half of a character" for half of a surrogate pair,
/// the character in quotes ("/") for any other.
QString DescribeCharacter(QChar c);

/// text with every control character replaced by a blank, so that it can
/// stand in one line of a report or a message and read as typed.
QString WithControlsAsBlanks(QStringView text);
