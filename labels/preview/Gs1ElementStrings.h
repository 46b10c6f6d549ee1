// GS1 element strings as a printer's field data carries them, turned into
// the bracketed form the barcode library encodes ("[01]0789...[10]LOT").
//
//   - With parentheses, as ZPL's Code 128 in UCC/EAN mode takes them:
//     "(01)07890001010005(3102)001850"; blanks are dropped.
//   - Raw, as after a Code 128 start with FNC1 (">;>8") or a Data Matrix
//     FNC1: application identifiers one after the other, a variable-length
//     one ended by FNC1 (given here as the GS character, 0x1D) or by the end.
//     The AI's length and whether its data has a predefined length come from
//     its first two digits, as GS1 defines them.
//
// Pure functions; safe from any thread.
#pragma once

#include <QString>

#include <optional>

namespace labels::preview {

inline constexpr char kGroupSeparator = '\x1d';

// The bracketed form of raw element strings; nullopt (with `error` set) when
// an AI is not known or its data is cut short.
std::optional<QString> bracketRawElementStrings(const QString& raw, QString* error);

// The bracketed form of parenthesised element strings; nullopt when the text
// does not start with an AI in parentheses or a parenthesis is not closed.
// An (00), (01) or (02) one digit short of its length gets its check digit,
// as the printer adds it.
std::optional<QString> bracketParenthesisedElementStrings(const QString& text);

// The human-readable form: "[01]..." becomes "(01)...".
QString readableElementStrings(const QString& bracketed);

// The GS1 mod-10 check digit of a string of digits.
int gs1CheckDigit(const QString& digits);

}  // namespace labels::preview
