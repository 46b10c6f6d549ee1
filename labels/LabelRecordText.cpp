/*
 * Turns a label record into compact JSON and back by walking one field list twice: Writer puts
 * each field under its name, and Reader takes it back by the same name. Plain fields become JSON
 * booleans, numbers and strings. Dates become ISO text with milliseconds. db::Value fields become
 * small objects that keep their kind even when null. Reading starts from a default-constructed
 * record, so any field the text lacks keeps its default.
 */
#include "labels/LabelRecordText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace labels {

namespace {

// Calls `f(name, field)` for every value field of the record, the same list
// for writing and reading.
template <class Record, class F>
void eachField(Record& e, F&& f) {
    // The string is the JSON key on both sides, so renaming one makes texts kept earlier fall back
    // to the default for that field. Each field's C++ type selects the Writer or Reader overload.
    f("iteracaoEtiquetas", e.iteracaoEtiquetas);
    f("geraLoteEntrada", e.geraLoteEntrada);
    f("geraProducaoAutomatica", e.geraProducaoAutomatica);
    f("validaTesteira", e.validaTesteira);
    f("seta2ViaImpressa", e.seta2ViaImpressa);
    f("idMotivoSegundaVia", e.idMotivoSegundaVia);
    f("validaPcPrdRastreabilidade", e.validaPcPrdRastreabilidade);
    f("atualizaPrateleira", e.atualizaPrateleira);
    f("usaSpoolImpressora", e.usaSpoolImpressora);
    f("imprimeTesteira", e.imprimeTesteira);
    f("utilizaRendimento", e.utilizaRendimento);
    f("OrdemProducaoGenerica", e.OrdemProducaoGenerica);
    f("retornoValidacaoTesteira", e.retornoValidacaoTesteira);
    f("qtdEtiquetas", e.qtdEtiquetas);
    f("validaQtdMinima", e.validaQtdMinima);
    f("qtdPcMinima", e.qtdPcMinima);
    f("validaQtdMaxima", e.validaQtdMaxima);
    f("qtdPcMaxima", e.qtdPcMaxima);
    f("validaPesoMinimoMaximo", e.validaPesoMinimoMaximo);
    f("pesoMinimo", e.pesoMinimo);
    f("pesoMaximo", e.pesoMaximo);
    f("ImprimePallet", e.ImprimePallet);
    f("PreEtiquetaID", e.PreEtiquetaID);
    f("PreEtiquetaQtdePecas", e.PreEtiquetaQtdePecas);
    f("PreEtiquetasLeitura", e.PreEtiquetasLeitura);
    f("idLoteEntradaGerado", e.idLoteEntradaGerado);
    f("origemProcessoLinha", e.origemProcessoLinha);
    f("operacaoProcessoTela", e.operacaoProcessoTela);
    f("sequencialProduto", e.sequencialProduto);
    f("codigoProduto", e.codigoProduto);
    f("unidadeMedidaProduto", e.unidadeMedidaProduto);
    f("tipoPrateleira", e.tipoPrateleira);
    f("portaImpressora", e.portaImpressora);
    f("qtdPC", e.qtdPC);
    f("validaTara", e.validaTara);
    f("tara", e.tara);
    f("taraEmbalagem", e.taraEmbalagem);
    f("taraCaixa", e.taraCaixa);
    f("validaPeso", e.validaPeso);
    f("pesoLiquido", e.pesoLiquido);
    f("pesoBruto", e.pesoBruto);
    f("dataProducao", e.dataProducao);
    f("dataImpressa", e.dataImpressa);
    f("validarDataValidade", e.validarDataValidade);
    f("dataValidade", e.dataValidade);
    f("dataAbate", e.dataAbate);
    f("dataCongelamento", e.dataCongelamento);
    f("sexo", e.sexo);
    f("producao", e.producao);
    f("reimpressao", e.reimpressao);
    f("reprocessamento", e.reprocessamento);
    f("reclassificacao", e.reclassificacao);
    f("tipoMovimento", e.tipoMovimento);
    f("especieMovimento", e.especieMovimento);
    f("numeroCaixa", e.numeroCaixa);
    f("codigoSif", e.codigoSif);
    f("numeroLote", e.numeroLote);
    f("idParametroLote", e.idParametroLote);
    f("idLocalProducao", e.idLocalProducao);
    f("tipoEmbalagem", e.tipoEmbalagem);
    f("idOrdemVenda", e.idOrdemVenda);
    f("idTabelaPcp", e.idTabelaPcp);
    f("idItemTabelaPcp", e.idItemTabelaPcp);
    f("idLoteAnteriorRep", e.idLoteAnteriorRep);
    f("cracha", e.cracha);
    f("idCarcacaPesagem", e.idCarcacaPesagem);
    f("idLoteEntrada", e.idLoteEntrada);
    f("banda", e.banda);
    f("idLinhaProducao", e.idLinhaProducao);
    f("codigoEmpresa", e.codigoEmpresa);
    f("validaIdiomaProduto", e.validaIdiomaProduto);
    f("idIdioma", e.idIdioma);
    f("idLayoutImpressao", e.idLayoutImpressao);
    f("idLayoutImpressaoSecundaria", e.idLayoutImpressaoSecundaria);
    f("imprimeCodigoFabricaCodBar", e.imprimeCodigoFabricaCodBar);
    f("codigoFabricaCodBar", e.codigoFabricaCodBar);
    f("sqlFixaImpressao", e.sqlFixaImpressao);
    f("codigoCliente", e.codigoCliente);
    f("codigoProdutoSimilar", e.codigoProdutoSimilar);
    f("sequencialProdutoSimilar", e.sequencialProdutoSimilar);
    f("idPallet", e.idPallet);
    f("idGancheira", e.idGancheira);
    f("atualizaLoteAbate", e.atualizaLoteAbate);
    f("nomeTerminal", e.nomeTerminal);
    f("pesoPadraoReal", e.pesoPadraoReal);
    f("utilizaProcessoProducao", e.utilizaProcessoProducao);
    f("idProcesso", e.idProcesso);
    f("agruparProcesso", e.agruparProcesso);
    f("qtdeVara", e.qtdeVara);
    f("idRecipienteIndustrial", e.idRecipienteIndustrial);
    f("taraTotalVara", e.taraTotalVara);
    f("pesoRecipiente", e.pesoRecipiente);
    f("rastreabilidade", e.rastreabilidade);
    f("etiquetaInterna", e.etiquetaInterna);
    f("atualizarQuantidadeEtiquetasInternasImpressas",
      e.atualizarQuantidadeEtiquetasInternasImpressas);
    f("dataBaseName", e.dataBaseName);
    f("setaImpressaoClassificacaoFinalRastreabilidade",
      e.setaImpressaoClassificacaoFinalRastreabilidade);
    f("codigoBarrasEtiquetaInterna", e.codigoBarrasEtiquetaInterna);
    f("idRecepcaoOrigem", e.idRecepcaoOrigem);
    f("idRastreioOrigem", e.idRastreioOrigem);
    f("etiquetaRetornoMateriaPrima", e.etiquetaRetornoMateriaPrima);
    f("pesoRetornoMateriaPrima", e.pesoRetornoMateriaPrima);
    f("qtdeEtiquetaRetorno", e.qtdeEtiquetaRetorno);
}

// An invalid date is written as an empty string, and dateOf turns an empty string back into an
// invalid date, so invalid dates survive the round trip.
QString dateText(const QDateTime& d) {
    return d.isValid() ? d.toString(Qt::ISODateWithMs) : QString();
}

QDateTime dateOf(const QString& text) {
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A value as [kind, value]; a null as [kind of null].
QJsonValue valueJson(const db::Value& v) {
    QJsonObject o;
    // For a null the kind is nullKind(), so a null integer reads back as a null integer rather
    // than an untyped Null.
    o["k"] = static_cast<int>(v.isNull() ? v.nullKind() : v.type());
    if (v.isNull()) {
        o["n"] = true;
        return o;
    }
    // Each kind writes "v" in the form valueOf reads back for that same kind.
    switch (v.type()) {
        case db::ValueType::Text:
            o["v"] = v.toText();
            break;
        case db::ValueType::Integer:
            // Text: a JSON number loses integers past 2^53.
            o["v"] = QString::number(v.toInteger());
            break;
        case db::ValueType::Float:
            o["v"] = v.toFloat();
            break;
        case db::ValueType::DateTime:
            o["v"] = dateText(v.toDateTime());
            break;
        case db::ValueType::Bytes:
            // Bytes travel as the Latin-1 text of their Base64, which valueOf decodes.
            o["v"] = QString::fromLatin1(v.toBytes().toBase64());
            break;
        case db::ValueType::Null:
            break;
    }
    return o;
}

// Inverse of valueJson. The kind is checked before anything else, so a kind outside the accepted
// range never reaches the static_cast.
db::Value valueOf(const QJsonValue& j, const char* name) {
    const QJsonObject o = j.toObject();
    // A missing or non-numeric "k" reads as -1 and is refused like any kind past Bytes; the error
    // names the field.
    const int kind = o["k"].toInt(-1);
    if (kind < 0 || kind > static_cast<int>(db::ValueType::Bytes))
        throw LabelRecordTextError(std::string("label record field ") + name +
                                   ": unknown value kind");
    const auto type = static_cast<db::ValueType>(kind);
    // A null is rebuilt from its kind alone, and any "v" is ignored.
    if (o["n"].toBool()) return db::Value::null(type);
    const QJsonValue v = o["v"];
    switch (type) {
        case db::ValueType::Text:
            return db::Value::text(v.toString());
        case db::ValueType::Integer:
            // Integers are read from the decimal text valueJson writes, so all 64 bits are kept.
            return db::Value::integer(v.toString().toLongLong());
        case db::ValueType::Float:
            return db::Value::real(v.toDouble());
        case db::ValueType::DateTime:
            return db::Value::dateTime(dateOf(v.toString()));
        case db::ValueType::Bytes:
            return db::Value::bytes(QByteArray::fromBase64(v.toString().toLatin1()));
        case db::ValueType::Null:
            return db::Value();
    }
    return db::Value();
}

// One overload per field type in the record. A long double is written as a double, the number type
// a QJsonValue holds.
struct Writer {
    QJsonObject& o;
    void operator()(const char* n, const bool& v) const { o[n] = v; }
    void operator()(const char* n, const std::int16_t& v) const { o[n] = v; }
    void operator()(const char* n, const std::int32_t& v) const { o[n] = v; }
    void operator()(const char* n, const double& v) const { o[n] = v; }
    void operator()(const char* n, const long double& v) const { o[n] = static_cast<double>(v); }
    void operator()(const char* n, const QString& v) const { o[n] = v; }
    void operator()(const char* n, const QDateTime& v) const { o[n] = dateText(v); }
    void operator()(const char* n, const db::Value& v) const { o[n] = valueJson(v); }
};

// Mirrors Writer. A key whose JSON type differs from the field's gives Qt's conversion defaults
// (false, 0, empty string), because toBool, toInt and toString do not fail.
struct Reader {
    const QJsonObject& o;
    // A field the text does not hold keeps the record's default.
    bool has(const char* n) const { return o.contains(QLatin1String(n)); }
    void operator()(const char* n, bool& v) const {
        if (has(n)) v = o[n].toBool();
    }
    void operator()(const char* n, std::int16_t& v) const {
        if (has(n)) v = static_cast<std::int16_t>(o[n].toInt());
    }
    void operator()(const char* n, std::int32_t& v) const {
        if (has(n)) v = o[n].toInt();
    }
    void operator()(const char* n, double& v) const {
        if (has(n)) v = o[n].toDouble();
    }
    void operator()(const char* n, long double& v) const {
        if (has(n)) v = o[n].toDouble();
    }
    void operator()(const char* n, QString& v) const {
        if (has(n)) v = o[n].toString();
    }
    void operator()(const char* n, QDateTime& v) const {
        if (has(n)) v = dateOf(o[n].toString());
    }
    void operator()(const char* n, db::Value& v) const {
        // The field name is passed along so that an unknown kind is reported against it.
        if (has(n)) v = valueOf(o[n], n);
    }
};

}  // namespace

// Only value fields are written, so a record carrying views or lists would lose them. Such records
// are refused before anything is built.
QByteArray labelRecordText(const TEtiqueta& record) {
    // The first held item in this order names the refusal: a record holding both slaughter lots
    // and internal labels reports slaughter lots.
    const char* unkept = record.views                           ? "the caller's views"
                         : !record.listaLoteAbate.empty()       ? "slaughter lots"
                         : !record.etiquetasInternas.empty()    ? "internal labels"
                         : !record.parametrosAdicionais.empty() ? "extra layout parameters"
                                                                : nullptr;
    if (unkept)
        throw LabelRecordTextError(std::string("the label record of box ") +
                                   record.numeroCaixa.toStdString() + " holds " + unkept +
                                   ", which cannot be kept for a later print");
    QJsonObject o;
    // Writer holds o by reference, so every field lands directly in the object serialized below.
    eachField(record, Writer{o});
    // Compact output keeps the stored text free of indentation and line breaks.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEtiqueta labelRecordFromText(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A parse failure gives a null document, and valid JSON that is not an object is refused too.
    // The first 80 bytes of the text are quoted in the error.
    if (doc.isNull() || !doc.isObject())
        throw LabelRecordTextError("a kept label record is not one (" +
                                   error.errorString().toStdString() +
                                   "): " + text.left(80).toStdString());
    // Every field Reader does not find keeps the value TEtiqueta's default constructor gives it,
    // so an empty object {} yields a default record.
    TEtiqueta record;
    const QJsonObject o = doc.object();
    eachField(record, Reader{o});
    return record;
}

}  // namespace labels
