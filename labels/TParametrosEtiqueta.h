// Named, typed values for a template layout's data statement, and the
// printing of a template layout (ImprimirEtiquetaZPL): the template for the
// station's printer resolution, filled once per row of the data statement and
// sent to the printer port.
//
// A TParametrosEtiquetaList is a plain value owned by its caller (the label
// renderer builds one per print); it is used by one thread at a time.
#pragma once

#include "database/Value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace db {
class Database;
}

namespace labels {

// Field-type codes of tipoDados (the data-access layer's field types).
inline constexpr std::uint8_t kTipoTexto = 1;
inline constexpr std::uint8_t kTipoInteiro = 3;
inline constexpr std::uint8_t kTipoReal = 6;
inline constexpr std::uint8_t kTipoDataHora = 11;

struct TParametrosEtiqueta {
    QString nome;     // as written in the data statement after the colon
    db::Value valor;  // the value to bind
    std::uint8_t tipoDados = kTipoTexto;
};

// A template layout could not be printed; what() is the operator's text.
class LayoutError : public std::runtime_error {
public:
    explicit LayoutError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The value converted to the type a tipoDados code names; Null stays Null.
// Throws for an unknown code or a value that does not convert.
db::Value valueOfType(const db::Value& valor, std::uint8_t tipoDados);

class TParametrosEtiquetaList {
public:
    // Appends the entry; returns its index (from 0). Duplicate names are kept.
    int Add(TParametrosEtiqueta value);
    const TParametrosEtiqueta& Items(int index) const {
        return items_.at(static_cast<size_t>(index));
    }
    int Count() const { return static_cast<int>(items_.size()); }
    // The first entry whose name, upper-cased, equals paramName upper-cased; null when none.
    const TParametrosEtiqueta* Params(const QString& paramName) const;

    // Prints the template layout `idLayout` to `porta`: the template of the
    // resolution code (empty: the station's PARAMETRO_BALANCA row, "1" when it
    // has none) filled once per row of the layout's data statement (or of
    // `sqlSubstituta` when not empty) with this list's values bound, each sent
    // with EnviarTextoImpressora and its use recorded. Returns true when every
    // row was sent. Throws LayoutError with the operator's text for a missing
    // layout, an empty statement or template, a resolution other than 1, 2 or
    // 3, a statement without rows and a parameter without or with a bad
    // value; Gs1DataError when a value does not fit the GS1 barcode it fills
    // (that row is not sent); PrintError when a row cannot be sent (rows sent
    // before stay printed); db::DatabaseError for other database failures. `enviado`,
    // when set, hears each label sent, with the printer's dpi; `aEnviar`, when
    // set, runs just before each label goes to the printer (its errors stop
    // the print before anything is sent).
    bool ImprimirEtiquetaZPL(
        db::Database& dataBase, const QString& porta, const QString& sqlSubstituta,
        const QString& resolucao, double idLayout,
        const std::function<void(const QString& zpl, int dpi)>& enviado = {},
        const std::function<void()>& aEnviar = {}) const;

private:
    std::vector<TParametrosEtiqueta> items_;
};

}  // namespace labels
