#pragma once

#include "cw/cw_parameters.h"

#include <array>
#include <cstdint>
#include <string_view>

/// One character of the Morse alphabet and its code ('.' dot, '-' dash).
struct MorseSymbol
{
    char character;
    std::string_view code;
};

/// Letters, digits and the punctuation in common use.
inline constexpr std::array<MorseSymbol, 54> MorseAlphabet{{
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'\'', ".----."},
    {'!', "-.-.--"}, {'/', "-..-."},  {'(', "-.--."},  {')', "-.--.-"}, {'&', ".-..."},
    {':', "---..."}, {';', "-.-.-."}, {'=', "-...-"},  {'+', ".-.-."},  {'-', "-....-"},
    {'_', "..--.-"}, {'"', ".-..-."}, {'$', "...-..-"}, {'@', ".--.-."},
}};

/// The characters a beacon frame is made of.
inline constexpr std::string_view FrameCharacters = "0123456789ABCDEF";

inline constexpr int MaxMarks = 7;

/// A character as on-off keying in units: where each mark starts and how
/// long it lasts, counted from the start of the first mark.
struct MorseTemplate
{
    char character = 0;
    int markCount = 0;
    std::array<std::int8_t, MaxMarks> markStart{};
    std::array<std::int8_t, MaxMarks> markLength{};
    int length = 0; ///< from the first mark's start to the last mark's end
};

constexpr MorseTemplate TemplateOf(const MorseSymbol &symbol)
{
    MorseTemplate t;
    t.character = symbol.character;
    int at = 0;
    for (const char element : symbol.code) {
        if (t.markCount > 0)
            at += CwParameters::ElementGapUnits;
        const int length = element == '-' ? CwParameters::DashUnits : CwParameters::DotUnits;
        t.markStart[t.markCount] = std::int8_t(at);
        t.markLength[t.markCount] = std::int8_t(length);
        ++t.markCount;
        at += length;
    }
    t.length = at;
    return t;
}

inline constexpr auto MorseTemplates = [] {
    std::array<MorseTemplate, MorseAlphabet.size()> templates{};
    for (std::size_t i = 0; i < MorseAlphabet.size(); ++i)
        templates[i] = TemplateOf(MorseAlphabet[i]);
    return templates;
}();

inline constexpr auto FrameTemplates = [] {
    std::array<MorseTemplate, FrameCharacters.size()> templates{};
    for (std::size_t i = 0; i < FrameCharacters.size(); ++i)
        for (const MorseSymbol &symbol : MorseAlphabet)
            if (symbol.character == FrameCharacters[i])
                templates[i] = TemplateOf(symbol);
    return templates;
}();

/// The code of a character (upper case), empty when it has none.
std::string_view MorseCodeOf(char character);
/// The character of a code, 0 when there is none.
char CharacterOfCode(std::string_view code);
bool IsFrameCharacter(char character);
