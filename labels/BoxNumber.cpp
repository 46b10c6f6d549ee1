#include "labels/BoxNumber.h"

#include "database/Query.h"

#include <cmath>

namespace labels {

QString formatarNumeroCaixa(std::int64_t valor, const QString& formato) {
    const QString digits = QString::number(valor < 0 ? -valor : valor);
    // Pieces of the picture, left to right: placeholders and literal text.
    struct Piece {
        QChar placeholder;  // '0' or '#', or null for literal text
        QString text;
    };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < formato.size(); ++i) {
        const QChar c = formato[i];
        if (c == u'0' || c == u'#') {
            pieces.push_back({c, {}});
        } else if (c == u'"' || c == u'\'') {
            const qsizetype end = formato.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? formato.size() : end;
            pieces.push_back({QChar(), formato.mid(i + 1, stop - i - 1)});
            i = stop;
        } else {
            pieces.push_back({QChar(), QString(c)});
        }
    }
    qsizetype firstPlaceholder = -1;
    for (qsizetype i = 0; i < qsizetype(pieces.size()); ++i)
        if (!pieces[size_t(i)].placeholder.isNull()) {
            firstPlaceholder = i;
            break;
        }
    const QString sign = valor < 0 ? QStringLiteral("-") : QString();
    if (firstPlaceholder < 0) return formato + sign + digits;

    // Fill placeholders from the right with the value's digits.
    QString out;
    qsizetype next = digits.size();  // digits[0, next) are still to place
    for (qsizetype i = qsizetype(pieces.size()) - 1; i >= 0; --i) {
        const Piece& p = pieces[size_t(i)];
        if (p.placeholder.isNull()) {
            out.prepend(p.text);
            continue;
        }
        if (i == firstPlaceholder) {
            // The leftmost placeholder takes every digit still unplaced.
            if (next > 0)
                out.prepend(digits.left(next));
            else if (p.placeholder == u'0')
                out.prepend(u'0');
            next = 0;
        } else if (next > 0) {
            out.prepend(digits[--next]);
        } else if (p.placeholder == u'0') {
            out.prepend(u'0');
        }
    }
    return sign + out;
}

namespace {

bool readWholeNumber(const db::Value& v, std::int64_t& out) {
    if (v.isNull()) return false;
    bool ok = true;
    double d = 0;
    if (const QString* t = v.asTextPtr())
        d = t->trimmed().toDouble(&ok);
    else
        d = v.toFloat();
    if (!ok || !std::isfinite(d) || d < 0 || d != std::floor(d)) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

}  // namespace

NumeroCaixa gerarNumeroCaixa(db::Session& session, double idLinhaProducao,
                             const QString& codigoFabricaAtual) {
    NumeroCaixa r;
    r.codigoFabrica = codigoFabricaAtual;
    auto s = session.shared_from_this();
    try {
        db::Query q(s);
        q.setSql(
            QStringLiteral("select codigo_fabrica from zenir_pcp.linha_producao "
                           "where id_linha_producao = :id_linha_producao"));
        q.ParamByName(QStringLiteral("id_linha_producao")).setFloat(idLinhaProducao);
        q.Open();
        if (!q.Eof()) r.codigoFabrica = q.FieldByName(QStringLiteral("codigo_fabrica")).AsString();
    } catch (const std::exception&) {
        // The factory code keeps its value; whether it is needed is decided below.
    }
    try {
        db::Query q(s);
        q.setSql(QStringLiteral(
            "SELECT CODIGO_EMPRESA FROM ZENIR_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :1"));
        q.Params(0).setFloat(idLinhaProducao);
        q.Open();
        const db::Value empresa =
            q.Eof() ? db::Value() : q.FieldByName(QStringLiteral("CODIGO_EMPRESA")).value();

        q.setSql(
            QStringLiteral("select p.*, e.sif, p.imprime_empresa"
                           " from zenir_pcp.parametro_numero_etiqueta p"
                           " join zenir_fis.empresa e on e.codigo_empresa = p.codigo_empresa"
                           " where e.codigo_empresa = :codigo_empresa"));
        q.ParamByName(QStringLiteral("codigo_empresa")).setValue(empresa);
        q.Open();
        QString formato;
        bool imprimeEmpresa = false;
        if (!q.Eof()) {
            formato = q.FieldByName(QStringLiteral("formato_numero_caixa")).AsString();
            const db::Value imprime = q.FieldByName(QStringLiteral("imprime_empresa")).value();
            imprimeEmpresa = !imprime.isNull() && imprime.toFloat() == 1;
        }
        if (formato.isEmpty()) formato = QStringLiteral("00000000");

        q.setSql(QStringLiteral("SELECT ZENIR_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL"));
        q.Open();
        std::int64_t valor = 0;
        if (q.Eof() ||
            !readWholeNumber(q.FieldByName(QStringLiteral("SEQUENCIAL")).value(), valor)) {
            r.erro = QStringLiteral("a sequência ZENIR_PCP.SQ_NUMERO_CAIXA não deu um número");
            return r;
        }
        QString numero = formatarNumeroCaixa(valor, formato);
        if (imprimeEmpresa) {
            std::int64_t fabrica = 0;
            if (!readWholeNumber(db::Value::text(r.codigoFabrica), fabrica)) {
                r.erro = QStringLiteral("a linha %1 não tem código de fábrica numérico (\"%2\")")
                             .arg(QString::number(idLinhaProducao, 'f', 0), r.codigoFabrica);
                return r;
            }
            numero += formatarNumeroCaixa(fabrica, QStringLiteral("000"));
        }
        r.numeroCaixa = numero;
    } catch (const std::exception& e) {
        r.erro = QString::fromStdString(e.what());
    }
    return r;
}

QString ObterNumeroCaixa(LabelRun& run) {
    NumeroCaixa n =
        gerarNumeroCaixa(*run.session, static_cast<double>(run.etiqueta.idLinhaProducao),
                         run.etiqueta.codigoFabricaCodBar);
    run.etiqueta.codigoFabricaCodBar = n.codigoFabrica;
    if (!n.ok())
        run.registrarMonitoramento(
            QStringLiteral("Número da caixa não gerado (linha %1): %2")
                .arg(QString::number(static_cast<double>(run.etiqueta.idLinhaProducao), 'f', 0),
                     n.erro));
    return n.numeroCaixa;
}

}  // namespace labels
