/*
 * Prints the primary or secondary layout of a label run, taking one of two paths chosen by the
 * layout row. Template layouts go to TParametrosEtiquetaList::ImprimirEtiquetaZPL with the
 * parameters their own statement names. Record layouts are rendered by renderRecordLayout into a
 * private label file, one line per field row, and that file is then printed through the port or
 * the spooler. In direct mode (run.Impressaodll) the rows are instead joined into one text and
 * sent at once. Both paths report through run.showMessage, record what reached the printer in
 * run.labelsSent and set run.etiquetaImpressa, and a failed record render or file print cancels
 * the run's entry through cancelEntry.
 */
#include "labels/ImprimirLayout.h"

#include "database/Database.h"
#include "database/Query.h"
#include "plant/SharedRoutines.h"
#include "database/SqlTokenizer.h"
#include "equipment/Cp1252.h"
#include "labels/Gs1BarcodeData.h"
#include "labels/LabelRun.h"
#include "labels/LayoutParameters.h"
#include "labels/RawPrinting.h"
#include "labels/RecordLayout.h"
#include "labels/TParametrosEtiqueta.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace labels {

namespace {

// These are the sizes given to run.showMessage: the large one for operator notices, the small one
// for the long error text that carries the layout's name.
constexpr int kLargeFont = 20;
constexpr int kSmallFont = 9;
// This many timestamped names are tried once the plain name is taken, so the twelfth failed open
// throws.
constexpr int kFileNameRetries = 11;

QString text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Names are upper-cased so that the statement's parameter names compare without regard to case.
QSet<QString> upperNames(const QString& sql) {
    QSet<QString> names;
    for (const QString& n : db::parameterNames(sql)) names.insert(n.toUpper());
    return names;
}

// A run without a cancellation step throws a logic_error, so a cancellation is never simply
// skipped.
void cancelEntry(LabelRun& run, const QString& motivo) {
    if (!run.cancelarLoteEntrada)
        throw std::logic_error(("label run without a cancellation step; box " +
                                run.etiqueta.numeroCaixa + ", motive " + motivo)
                                   .toStdString());
    run.cancelarLoteEntrada(motivo);
}

// A render stopped by one of its own checks (file name, inactive layout).
class RenderStop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Catches every std::exception, shows it and returns false. Nothing is cancelled here, so the
// entry stays.
bool printTemplateLayout(LabelRun& run, db::Database& dataBase, const db::Query& layout,
                         double id) {
    bool printed = false;
    try {
        TParametrosEtiquetaList list;
        const QString ownSql = layout.FieldByName(QStringLiteral("SQL")).AsString();
        for (const LayoutParameter& p :
             layoutParameters(dataBase, run, upperNames(ownSql), LayoutKind::Template))
            list.Add({p.nome, p.valor, p.tipoDados});
        // Each ZPL text that is sent is recorded with its dpi through the callback. run.beforeSend
        // is handed on to the printing call.
        printed = list.ImprimirEtiquetaZPL(dataBase, run.etiqueta.portaImpressora,
                                           run.etiqueta.sqlFixaImpressao, QString(), id,
                                           [&run](const QString& zpl, int dpi) {
                                               run.labelsSent.push_back({zpl.toUtf8(), dpi});
                                           },
                                           run.beforeSend);
    } catch (const Gs1DataError& e) {
        // When the product code is known, it points the operator to the product record whose data
        // broke the barcode.
        const QString produto = run.etiqueta.codigoProduto.trimmed();
        run.showMessage(
            QStringLiteral("Etiqueta não impressa: código de barras inválido ") +
                (produto.isEmpty() ? QString()
                                   : QStringLiteral("para o produto ") + produto + u' ') +
                QStringLiteral("no Layout Etiqueta (") + db::Value::shortestText(id) +
                QStringLiteral("): ") + e.text() +
                QStringLiteral(". Por favor verifique o cadastro do produto."),
            kLargeFont);
        printed = false;
    } catch (const PrintError& e) {
        // printFailure keeps the reason for the caller; ImprimirLayout clears it at the start of
        // every call.
        run.printFailure = e.reason();
        run.showMessage(e.text(), kLargeFont);
        printed = false;
    } catch (const std::exception& e) {
        run.showMessage(text(e), kLargeFont);
        printed = false;
    }
    run.etiquetaImpressa = printed;
    return printed;
}

// The label folder lies in the shared temporary folder. It must be a folder
// of this user that nobody else can write into: a link planted in its place,
// or a folder another user made, would let others read the label files or
// swap one between its writing and its printing. A folder of ours that others
// could write into is closed to them.
void ensurePrivateLabelFolder() {
    const QString folder = labelFolder();
    // mkpath creates only the parent. The folder itself is created by mkdir, so its mode is 0700,
    // less any umask.
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted because whatever already exists there is examined below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw RenderStop(("cannot create the label folder " + folder + ": " +
                          QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
    struct stat st {};
    // lstat does not follow links, so a link to a folder is seen as a link and refused.
    if (::lstat(path.constData(), &st) != 0)
        throw RenderStop(("cannot examine the label folder " + folder + ": " +
                          QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
    if (!S_ISDIR(st.st_mode))
        throw RenderStop(
            ("the label folder " + folder + " is not a folder (a symbolic link or a file), refused")
                .toStdString());
    if (st.st_uid != ::geteuid())
        throw RenderStop(
            ("the label folder " + folder + " belongs to another user, refused").toStdString());
    // Group and other write bits are removed by resetting the mode to 0700.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(path.constData(), 0700) != 0)
        throw RenderStop(("cannot close the label folder " + folder +
                          " to others: " + QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
}

// Creates the label file for the box: "etiqueta_<box>", or with a time stamp
// while that name is taken. The file is created exclusively (never through a
// link), so two runs never share one.
QString createLabelFile(const QString& numeroCaixa, QFile& file) {
    ensurePrivateLabelFolder();
    const QString base = labelFolder() + QStringLiteral("/etiqueta_") + fileNamePart(numeroCaixa);
    QString name = base;
    for (int attempt = 0;; ++attempt) {
        file.setFileName(name);
        // NewOnly fails when the name exists, so an existing file or link is never reused.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
        // If the open fails and no file of that name exists, the error is something else and is
        // not retried.
        if (!file.exists() || attempt == kFileNameRetries)
            throw RenderStop(
                ("cannot create the label file " + name + ": " + file.errorString()).toStdString());
        // The stamp is appended directly to the base, as in "etiqueta_<box>ddMMyy_HH_mm_ss".
        name = base + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    }
}

struct RecordOutcome {
    bool rendered = false;  // the label is in the file (file mode) or was sent (direct mode)
    // Set only when direct mode sent the text itself; in that case ImprimirLayout prints nothing
    // from the file.
    bool direct = false;
    // Set as soon as the file exists, so the caller can remove it after a throw.
    QString file;
};

// Steps of the record layout up to the print: file, statements, lines.
// Leaves `out.rendered` false after the no-row cancellation; throws on any
// other failure (out.file names the file once it exists).
void renderRecordLayout(LabelRun& run, db::Database& dataBase, const db::Query& layout, double id,
                        RecordOutcome& out) {
    const TEtiqueta& e = run.etiqueta;
    QFile file;
    // The file is created before any other check, so even an inactive layout leaves out.file for
    // the caller to remove.
    out.file = createLabelFile(e.numeroCaixa, file);

    if (layout.FieldByName(QStringLiteral("ATIVO")).AsInteger() == 0) {
        run.showMessage(QStringLiteral("O Layout Informado(") + db::Value::shortestText(id) +
                            QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                        kLargeFont);
        // The caller then shows its own error message as well and cancels the entry with motive
        // 03.
        throw RenderStop("the layout is inactive");
    }

    const QString ownSql = layout.FieldByName(QStringLiteral("SQL")).AsString();
    // A non-blank fixed statement on the record replaces the layout's own statement, both here and
    // as the subquery below.
    const bool fixed = !e.sqlFixaImpressao.trimmed().isEmpty();
    db::Query dados(dataBase);
    dados.setSql(fixed ? e.sqlFixaImpressao : ownSql);
    const QSet<QString> present = upperNames(dados.sql());
    // Only the parameters the chosen statement names are bound, each converted to its data type.
    for (const LayoutParameter& p : layoutParameters(dataBase, run, present, LayoutKind::Record))
        dados.ParamByName(p.nome).setValue(valueOfType(p.valor, p.tipoDados));
    // The query is opened before the fields are read, because MontarColunaLayout receives this
    // open data query.
    dados.Open();

    db::Query campos(dataBase);
    campos.setSql(QStringLiteral(
        "select r.ordem as ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO,\n"
        "       l.ORDEM, l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME,\n"
        "       l.ELIMINA_ESPACO_VAZIO, r.FIXO\n"
        "  from ZENIR_VEN.LAYOUT_EXP_CAMPO l, ZENIR_VEN.LAYOUT_EXP_REGISTRO r\n"
        " where l.ID_LAYOUT_EXP_REGISTRO = r.id_layout_exp_registro\n"
        "   and r.id_layout_exp = :id_layout_exp\n"
        " order by r.ordem, l.ordem"));
    // Fields arrive in record order, then field order, which sets the column order of the select.
    campos.ParamByName(QStringLiteral("id_layout_exp")).setFloat(id);
    campos.Open();
    QStringList expressions;
    for (campos.First(); !campos.Eof(); campos.Next()) {
        const auto field = [&campos](const char* name) {
            return campos.FieldByName(QLatin1String(name));
        };
        LayoutField f;
        f.ordemRegistro = field("ORDEM_REGISTRO").AsString();
        f.tipo = field("TIPO").AsString();
        f.formato = field("FORMATO").AsString();
        f.tamanho = field("TAMANHO").AsString();
        f.conteudo = field("CONTEUDO").AsString();
        // A null flag counts as not set.
        f.eliminaEspacoVazio = !field("ELIMINA_ESPACO_VAZIO").IsNull() &&
                               field("ELIMINA_ESPACO_VAZIO").AsInteger() == 1;
        f.fixo = !field("FIXO").IsNull() && field("FIXO").AsInteger() == 1;
        const QString expression = MontarColunaLayout(f, dados, run.Impressaodll);
        if (!expression.trimmed().isEmpty()) expressions << expression;
    }

    // The data statement becomes a subquery; it gets a name, which servers
    // that require one for a subquery need and the others accept.
    const QString source = fixed ? e.sqlFixaImpressao.trimmed() : ownSql;
    db::Query linhas(dataBase);
    // For example, expressions A and B give "SELECT A, \rB   FROM (<source>) DADOS_ETIQUETA". With
    // no expressions, a single NULL column LINHA still yields one row per data row.
    linhas.setSql(expressions.isEmpty()
                      ? QStringLiteral("SELECT NULL LINHA FROM (") + source +
                            QStringLiteral(") DADOS_ETIQUETA")
                      : QStringLiteral("SELECT ") + expressions.join(QStringLiteral(", \r")) +
                            QStringLiteral("   FROM (") + source +
                            QStringLiteral(") DADOS_ETIQUETA"));
    // Only bound parameters are copied, matched by name, because the select embeds the data
    // statement's text.
    for (int i = 0; i < dados.ParamCount(); ++i)
        if (dados.Params(i).isBound())
            linhas.ParamByName(dados.Params(i).name()).setValue(dados.Params(i).value());
    linhas.Open();

    // If there is no row, the entry is cancelled with motive 02 and out.rendered stays false. The
    // file stays until ImprimirLayout removes it.
    if (linhas.Eof()) {
        QString list;
        for (int i = 0; i < dados.ParamCount(); ++i)
            list += dados.Params(i).name() + QStringLiteral(" = ") +
                    dados.Params(i).value().toText() + u'\r';
        const QString message =
            QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") +
            db::Value::shortestText(id) + QStringLiteral(") ! Parametros: ") + list +
            QStringLiteral("Total parametros: ") + QString::number(dados.ParamCount());
        file.close();
        cancelEntry(run, QStringLiteral("02-") + message);
        run.showMessage(message, kLargeFont);
        return;
    }

    const QStringList names = linhas.FieldNames();
    QString whole;  // direct mode
    for (linhas.First(); !linhas.Eof(); linhas.Next()) {
        std::vector<db::Value> row;
        row.reserve(static_cast<size_t>(names.size()));
        for (int c = 0; c < names.size(); ++c) row.push_back(linhas.Fields(c).value());
        // Direct mode writes no lines. Every column of every row is appended to one text with no
        // separator, and columns whose name contains UNICODE hold hex that HexParaTexto decodes.
        if (run.Impressaodll) {
            for (int c = 0; c < names.size(); ++c)
                whole += names[c].contains(QLatin1String("UNICODE"))
                             ? zenir::HexParaTexto(row[static_cast<size_t>(c)].toText().toLatin1())
                             : row[static_cast<size_t>(c)].toText();
            continue;
        }
        // In file mode, labelLines turns the row into lines, and each line is written in CP1252
        // and ended by CRLF.
        for (const QString& line : labelLines(names, row))
            if (file.write(equipment::toCp1252(line) + "\r\n") < 0)
                throw RenderStop(
                    ("cannot write the label file " + out.file + ": " + file.errorString())
                        .toStdString());
    }
    // A failed flush is treated as a write error, so a partly written label is not printed.
    if (!file.flush()) throw RenderStop(("cannot write the label file " + out.file).toStdString());
    file.close();

    if (run.Impressaodll) {
        out.direct = true;
        // In direct mode the file was only created; it is removed here, and the text goes straight
        // to the port.
        QFile::remove(out.file);
        try {
            EnviarTextoImpressora(whole, e.portaImpressora);
            run.labelsSent.push_back({whole.toUtf8(), 0});
            out.rendered = true;
        } catch (const PrintError&) {
            out.rendered = false;  // not shown, entry kept
        }
        return;
    }
    out.rendered = true;
}

}  // namespace

bool ImprimirLayout(LabelRun& run, bool secundaria) {
    TEtiqueta& e = run.etiqueta;
    // std::trunc makes an id such as 0.9 count as no secondary layout, which returns true without
    // printing.
    if (secundaria && std::trunc(e.idLayoutImpressaoSecundaria) < 1) return true;
    const double id = secundaria ? e.idLayoutImpressaoSecundaria : e.idLayoutImpressao;
    run.printFailure.clear();

    // Uses the run thread's own connection name when it has one, otherwise the default; the
    // connection is bound to run.session.
    db::Database dataBase(run.dataBaseNameThread.isEmpty() ? QStringLiteral("data_base")
                                                           : run.dataBaseNameThread);
    dataBase.adopt(run.session);

    db::Query layout(dataBase);
    layout.setSql(QStringLiteral(
        "select ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, SQL, ATIVO,\n"
        "       NVL(NOVO_LAYOUT, 0) AS NOVO_LAYOUT\n"
        "  from ZENIR_VEN.LAYOUT_EXP\n"
        " where ID_LAYOUT_EXP = :ID_LAYOUT"));
    layout.ParamByName(QStringLiteral("ID_LAYOUT")).setFloat(id);
    layout.Open();
    if (layout.Eof()) {
        const QString message = QStringLiteral("Verifique a existência do Layout Informado(") +
                                db::Value::shortestText(id) + QStringLiteral(")!");
        run.showMessage(message, kLargeFont);
        // The message is shown first, and the throw then stops the run without cancelling its
        // entry.
        throw LayoutNotFound(message);
    }

    // This returns directly, so the layout-use mark, the slaughter marking and the Impressaodll
    // reset below run only for record layouts.
    if (layout.FieldByName(QStringLiteral("NOVO_LAYOUT")).AsInteger() == 1)
        return printTemplateLayout(run, dataBase, layout, id);

    RecordOutcome outcome;
    bool result = false;
    try {
        renderRecordLayout(run, dataBase, layout, id, outcome);
        result = outcome.rendered;
    } catch (const std::exception& failure) {
        const QString message =
            QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") +
            layout.FieldByName(QStringLiteral("ID_LAYOUT_EXP")).AsString() + QStringLiteral(" - ") +
            layout.FieldByName(QStringLiteral("DESCRICAO")).AsString() + QStringLiteral("!\r\r") +
            text(failure);
        run.showMessage(message, kSmallFont);
        outcome.rendered = false;
        result = false;
        // A partly written file is removed before the cancellation with motive 03, which may
        // itself throw.
        if (!outcome.file.isEmpty()) QFile::remove(outcome.file);
        cancelEntry(run, QStringLiteral("03-") + message);
    }

    // The layout is marked as used even when rendering failed; an id of 0 is never marked.
    if (id != 0) zenir::MarcaUtilizacaoLayout(dataBase, id);
    if (e.setaImpressaoClassificacaoFinalRastreabilidade && !e.cracha.trimmed().isEmpty()) {
        if (!run.marcarImpressaoAbate)
            throw std::logic_error("label run without a slaughter-record marking step");
        run.marcarImpressaoAbate();
    }
    // Only a file-mode render prints from the file. Direct mode has already sent its text, and a
    // failed direct send leaves result false without cancelling.
    if (outcome.rendered && !outcome.direct) {
        if (run.beforeSend) run.beforeSend();
        // The spooler reports success with 0. ImprimirArquivoPorta's result is negated because it
        // returns true on failure.
        result = e.usaSpoolImpressora ? ImprimirArquivoSpool(run, outcome.file, QString()) == 0
                                      : !ImprimirArquivoPorta(run, outcome.file, e.portaImpressora);
        if (!result) cancelEntry(run, QStringLiteral("04-Falha na impressão"));
        QFile sent(outcome.file);
        if (result && sent.open(QIODevice::ReadOnly)) {
            // The printer receives the file's lines joined.
            QByteArray zpl = sent.readAll();
            // For example, the lines "^XA" and "^FS^XZ" become "^XA^FS^XZ".
            zpl.replace("\r\n", "");
            run.labelsSent.push_back({zpl, 0});
        }
    }
    // The file is removed in every case, including the no-row cancellation that left it in place.
    if (!outcome.file.isEmpty() && QFile::exists(outcome.file)) QFile::remove(outcome.file);
    // Direct mode lasts for one call only; the next call starts in file mode unless the flag is
    // set again.
    run.Impressaodll = false;
    run.etiquetaImpressa = result;
    return result;
}

}  // namespace labels
