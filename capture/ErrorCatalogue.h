// The catalogue of the station's event codes: each code's message, typed
// once, from which come the event texts ("ERROR_nnnn: message") the reading
// thread stores in an event row and the descriptions of the printed error
// table (ErrorTable.h); the composed ERROR_0022 text, and the code a message
// carries.
//
// Use:
//   ErrorCatalogue::text(9999)              -> "ERROR_9999: Erro geral"
//   ErrorCatalogue::text(ErrorCatalogue::ERROR_0005)
//   ErrorCatalogue::tableText(20)           -> "Caixa selecionada para Coleta de Amostra."
//   ErrorCatalogue::error0022Text(123, 12.5) -> "ERROR_0022: Operação não permitida! A O.P
//                                               ( 123 ), ..."
//   ErrorCatalogue::messageCode(message)    -> the number at positions 7 to 10, 0 when none
// text() and tableText() throw std::invalid_argument for a code outside the catalogue.
//
// Pure functions over constant data; safe from any thread. Needs Qt Core only,
// so the reading thread and the sanitizer build use it too.
#pragma once

#include <QString>

#include <vector>

namespace ErrorCatalogue {

// The codes, in catalogue order; the value is the code's number.
enum Code : int {
    ERROR_0001 = 1,
    ERROR_0002 = 2,
    ERROR_0003 = 3,
    ERROR_0004 = 4,
    ERROR_0005 = 5,
    ERROR_0006 = 6,
    ERROR_0007 = 7,
    ERROR_0008 = 8,
    ERROR_0009 = 9,
    ERROR_0010 = 10,
    ERROR_0011 = 11,
    ERROR_0012 = 12,
    ERROR_0013 = 13,
    ERROR_0014 = 14,
    ERROR_0015 = 15,
    ERROR_0016 = 16,
    ERROR_0017 = 17,
    ERROR_0018 = 18,
    ERROR_0019 = 19,
    ERROR_0020 = 20,
    ERROR_0021 = 21,
    ERROR_0022 = 22,
    ERROR_0023 = 23,  // Aplipack "NO LEIDO"
    ERROR_0024 = 24,  // Torfresma ERRO1 .. ERRO4
    ERROR_0025 = 25,
    ERROR_0026 = 26,
    ERROR_0027 = 27,
    ERROR_9992 = 9992,
    ERROR_9993 = 9993,
    ERROR_9994 = 9994,
    ERROR_9995 = 9995,
    ERROR_9996 = 9996,
    ERROR_9997 = 9997,
    ERROR_9998 = 9998,
    ERROR_9999 = 9999,
};

// The 35 codes in catalogue order.
const std::vector<int>& codes();
bool contains(int code);

// "ERROR_nnnn" for the code (any number 0..9999, catalogued or not).
QString codeName(int code);

// The event text exactly as stored in an event row, e.g. "ERROR_0001: Não
// leitura de pré-etiqueta na balança". Throws std::invalid_argument naming the
// code when it is not catalogued.
QString text(int code);

// The description printed in the error table; empty for the Aplipack and
// Torfresma codes (0023 to 0027), which the table does not list. Throws like text().
QString tableText(int code);

// The text the separation-lot check raises for an order that still has weight
// to pack: "ERROR_0022: Operação não permitida! A O.P ( <op> ), falta pesar
// <remaining as #,##0.00> Kg, é necessário concluir a mesma!". The number uses
// the default QLocale's group and decimal separators ("1.234,50" on a
// Brazilian station).
QString error0022Text(const QString& orderNumber, double remainingKg);
QString error0022Text(qint64 orderNumber, double remainingKg);
// The code of a message: when the trimmed text contains
// "ERROR" anywhere, its characters 7 to 10 (counting from 1) read as an
// integer, 0 when they are not one; 0 for any other message.
int messageCode(const QString& message);

}  // namespace ErrorCatalogue

namespace capture {
// The catalogue's event text for `code` (ErrorCatalogue::text): a box's vERRO.
inline QString catalogueMessage(int code) {
    return ErrorCatalogue::text(code);
}
}  // namespace capture
