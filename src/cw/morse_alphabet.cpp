/*
 * Looks up characters and codes by a linear search of MorseAlphabet, matching characters without
 * regard to case.
 */
#include "cw/morse_alphabet.h"

#include <cctype>

std::string_view MorseCodeOf(char character)
{
    const char upper = char(std::toupper(static_cast<unsigned char>(character)));
    for (const MorseSymbol &symbol : MorseAlphabet)
        if (symbol.character == upper)
            return symbol.code;
    return {};
}

char CharacterOfCode(std::string_view code)
{
    for (const MorseSymbol &symbol : MorseAlphabet)
        if (symbol.code == code)
            return symbol.character;
    return 0;
}

bool IsFrameCharacter(char character)
{
    // Character 0, which CharacterOfCode returns when nothing matches, is never a frame character.
    return character != 0 && FrameCharacters.find(character) != std::string_view::npos;
}
