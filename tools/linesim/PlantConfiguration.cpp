/*
 * Holds a fixed table of plant columns the explorer may change, each with a scope, a value kind
 * and the values a draw picks from. Configurations are built from that table in two ways: a seeded
 * random draw, or parsing the text form with each key and value checked against the table. A
 * configuration is an ordered list of key/value pairs that always includes LINHA.
 * applyConfiguration walks that list and turns each column setting into one UPDATE on the rows its
 * scope names, binding the value by its kind; LINHA and LAYOUT.* keys are left to the caller.
 */
#include "tools/linesim/PlantConfiguration.h"

#include "tools/linesim/PlantSql.h"

#include "database/Session.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <random>
#include <stdexcept>

namespace linesim {
namespace {

// Scope picks the rows an UPDATE touches in applyConfiguration; no entry of the table uses Run,
// and Layout entries are never applied there.
enum class Scope { Run, Destinations, Line, LineOrders, ProductItems, Product, Station, Layout };
// Kind decides both which text valueFits accepts and how bound turns it into a database value;
// only Choice limits a value to the listed choices.
enum class Kind { Integer, Real, Text, Day, Choice };

// One changeable setting: key is TABLE.COLUMN or LAYOUT.NAME, split at the first dot when applied.
struct Knob {
    const char* key;
    Scope scope;
    Kind kind;
    std::vector<const char*> choices;  // the values a draw picks from
};

// The settings the box's path reads, with the values the explorer tries.
const std::vector<Knob>& knobs() {
    // Built once on first use and returned by reference; the order of entries fixes the order of
    // random draws in draw, so reordering or adding entries changes every configuration a given
    // seed and index produce.
    static const std::vector<Knob> list = {
        // Slaughter destinations: piece control, production date from the
        // slaughter date, separation lots and their samples.
        {"DESTINO_ABATE.UTILIZA_CONTROLE_PECA", Scope::Destinations, Kind::Integer, {"0", "1"}},
        {"DESTINO_ABATE.DATA_PRODUCAO_DATA_ABATE", Scope::Destinations, Kind::Integer, {"0", "1"}},
        {"DESTINO_ABATE.UTILIZA_SEPARACAO_LOTE", Scope::Destinations, Kind::Integer, {"0", "1"}},
        {"DESTINO_ABATE.QTDE_MAXIMA_KG_LOTE", Scope::Destinations, Kind::Real, {"60", "500"}},
        {"DESTINO_ABATE.UTILIZA_COLETA_LOTE", Scope::Destinations, Kind::Integer, {"0", "1"}},
        {"DESTINO_ABATE.COLETA_PRIMEIRA_CAIXA_LOTE",
         Scope::Destinations,
         Kind::Integer,
         {"0", "1"}},
        {"DESTINO_ABATE.COLETA_ULTIMA_CAIXA_LOTE", Scope::Destinations, Kind::Integer, {"0", "1"}},
        {"DESTINO_ABATE.COLETA_ALEATORIA_CAIXA_LOTE",
         Scope::Destinations,
         Kind::Integer,
         {"0", "1"}},
        {"DESTINO_ABATE.QTDE_CAIXA_COLETA_LOTE",
         Scope::Destinations,
         Kind::Integer,
         {"0", "1", "3"}},
        {"DESTINO_ABATE.CONTROLE_LOTE_POR_OP", Scope::Destinations, Kind::Integer, {"0", "1"}},
        // The line: weighing window, error labels, piece-control switch, process type.
        {"LINHA_PRODUCAO.TIMEOUT_PESAGEM", Scope::Line, Kind::Integer, {"0", "NULL", "40", "300"}},
        {"LINHA_PRODUCAO.IMPRIME_ETIQUETA_ERRO", Scope::Line, Kind::Integer, {"0", "1"}},
        {"LINHA_PRODUCAO.DESATIVAR_CONTROLE_PC_PRODUZ", Scope::Line, Kind::Integer, {"0", "1"}},
        {"LINHA_PRODUCAO.TIPO_PROCESSO", Scope::Line, Kind::Text, {"D", "T", "E", "RE"}},
        // The line's orders: their origin.
        {"TABELA_PCP.ORIGEM", Scope::LineOrders, Kind::Text, {"P", "T", "NULL"}},
        // The played product's order items on the line.
        {"ITEM_TABELA_PCP.OPERACAO", Scope::ProductItems, Kind::Text, {"P", "RE", "RP"}},
        {"ITEM_TABELA_PCP.TIPO_UNIDADE_MEDIDA", Scope::ProductItems, Kind::Text, {"P", "U"}},
        {"ITEM_TABELA_PCP.QTD_MINIMA_PECAS",
         Scope::ProductItems,
         Kind::Integer,
         {"NULL", "1", "3"}},
        {"ITEM_TABELA_PCP.QTD_MAXIMA_PECAS",
         Scope::ProductItems,
         Kind::Integer,
         {"0", "NULL", "6", "10"}},
        {"ITEM_TABELA_PCP.DATA_ABATE",
         Scope::ProductItems,
         Kind::Day,
         {"NULL", "HOJE-3", "HOJE-10"}},
        {"ITEM_TABELA_PCP.SEXO", Scope::ProductItems, Kind::Text, {"NULL", "M", "F"}},
        {"ITEM_TABELA_PCP.DIAS_CONGELAMENTO", Scope::ProductItems, Kind::Integer, {"NULL", "30"}},
        {"ITEM_TABELA_PCP.ID_PARAMETRO_LOTE", Scope::ProductItems, Kind::Integer, {"NULL", "1"}},
        {"ITEM_TABELA_PCP.ID_ORDEM_VENDA", Scope::ProductItems, Kind::Integer, {"NULL", "1"}},
        {"ITEM_TABELA_PCP.TARA_EMBALAGEM",
         Scope::ProductItems,
         Kind::Real,
         {"NULL", "0.5", "1.25"}},
        {"ITEM_TABELA_PCP.TARA_ORDEM_PRODUCAO", Scope::ProductItems, Kind::Real, {"0", "0.4"}},
        {"ITEM_TABELA_PCP.LIMITE_MINIMO_PESO", Scope::ProductItems, Kind::Real, {"NULL", "14"}},
        {"ITEM_TABELA_PCP.LIMITE_MAXIMO_PESO", Scope::ProductItems, Kind::Real, {"NULL", "26"}},
        // The product: standard weight, weights.
        {"PRODUTO.PERMITE_PESO_PADRAO", Scope::Product, Kind::Integer, {"0", "1"}},
        {"PRODUTO.TIPO_PESO_PADRAO", Scope::Product, Kind::Text, {"V", "NULL"}},
        {"PRODUTO.PESO_LIQUIDO", Scope::Product, Kind::Real, {"NULL", "15", "20"}},
        {"PRODUTO.VARIACAO_PESO_PADRAO_MINIMO", Scope::Product, Kind::Real, {"0.3", "1"}},
        {"PRODUTO.VARIACAO_PESO_PADRAO_MAXIMO", Scope::Product, Kind::Real, {"0.5", "1"}},
        {"PRODUTO.PESO_BRUTO", Scope::Product, Kind::Real, {"16", "22", "30"}},
        // The station's printer resolution and the check layout.
        {"PARAMETRO_BALANCA.RESOLUCAO_IMPRESSORA_ZEBRA",
         Scope::Station,
         Kind::Text,
         {"1", "2", "3"}},
        {"LAYOUT.ATIVO", Scope::Layout, Kind::Choice, {"1", "0"}},
        {"LAYOUT.NIVEL", Scope::Layout, Kind::Choice, {"MATERIAL", "ITEM"}},
        {"LAYOUT.ZPL", Scope::Layout, Kind::Choice, {"TODAS", "SO_203"}},
    };
    return list;
}

// Linear search by exact, case-sensitive key; parse upper-cases keys first, so lowercase input
// still matches. Returns null for LINHA, which is not in the table.
const Knob* findKnob(const QString& key) {
    for (const Knob& k : knobs())
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

// True when `value` suits the knob's kind (or is one of its choices).
bool valueFits(const Knob& k, const QString& value) {
    // The literal NULL is accepted for every kind but Choice, so a layout setting always takes one
    // of its listed values.
    if (value == u"NULL") return k.kind != Kind::Choice;
    switch (k.kind) {
        case Kind::Integer: {
            bool ok = false;
            // toLongLong rejects fractions and trailing junk, so "1.5" or "1x" is refused.
            value.toLongLong(&ok);
            return ok;
        }
        case Kind::Real: {
            bool ok = false;
            value.toDouble(&ok);
            return ok;
        }
        case Kind::Text:
            // Text is not checked against the choices: any 1 to 40 characters pass, e.g. a
            // TIPO_PROCESSO of "X".
            return !value.isEmpty() && value.size() <= 40;
        case Kind::Day:
            // Only HOJE- followed by one to three digits passes, e.g. HOJE-3 or HOJE-120; HOJE
            // alone or HOJE-1000 fails.
            return QRegularExpression(QStringLiteral("^HOJE-\\d{1,3}$")).match(value).hasMatch();
        case Kind::Choice:
            for (const char* c : k.choices)
                if (value == QLatin1String(c)) return true;
            return false;
    }
    return false;
}

// Turns an already checked value into a typed parameter; NULL becomes a null value whatever the
// kind.
db::Value bound(const Knob& k, const QString& value) {
    if (value == u"NULL") return db::Value();
    switch (k.kind) {
        case Kind::Integer:
            return db::Value::integer(value.toLongLong());
        case Kind::Real:
            return db::Value::real(value.toDouble());
        case Kind::Text:
        case Kind::Choice:
            return db::Value::text(value);
        case Kind::Day: {
            // mid(5) drops the five characters of "HOJE-", so HOJE-10 gives 10 and the value is
            // midnight ten days before today's local date, computed anew each time the
            // configuration is applied.
            const int days = value.mid(5).toInt();
            return db::Value::dateTime(QDateTime(QDate::currentDate().addDays(-days), QTime(0, 0)));
        }
    }
    return db::Value();
}

}  // namespace

PlantConfiguration PlantConfiguration::draw(std::uint32_t seed, int index,
                                            const std::vector<int>& lines) {
    // Seed and index are mixed into one engine seed, so each pair yields its own reproducible
    // stream and the same pair always gives the same configuration.
    std::mt19937 random(seed * 2654435761u + static_cast<std::uint32_t>(index) * 40503u + 1u);
    PlantConfiguration c;
    // lines must hold at least one id; with lines {3, 7} either is picked with equal chance, and
    // LINHA is always the first setting.
    const int line = lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(random)];
    c.settings_.push_back({QStringLiteral("LINHA"), QString::number(line)});
    // Each setting is changed in about one configuration out of four, so a
    // configuration changes a handful of them and its diff stays small.
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (const Knob& k : knobs()) {
        // Both draws happen for every knob, changed or not, so each knob consumes the same two
        // numbers and later picks do not shift with earlier outcomes. With the 38 knobs listed,
        // about nine or ten change on average.
        const bool changed = share(random) < 0.25;
        const size_t pick = std::uniform_int_distribution<size_t>(0, k.choices.size() - 1)(random);
        if (changed) c.settings_.push_back({QLatin1String(k.key), QLatin1String(k.choices[pick])});
    }
    return c;
}

PlantConfiguration PlantConfiguration::parse(const QString& text) {
    PlantConfiguration c;
    const QStringList lines = text.split(u'\n');
    // Each line is cut at '#', trimmed and skipped if blank; the rest must be KEY = VALUE, with
    // the key upper-cased and the value kept as written. For "linha = 3  # main" the key is LINHA
    // and the value 3.
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Builds rather than throws the error so each check can throw it; the line number is
        // 1-based and the message quotes the raw line, comment included.
        auto refuse = [&](const QString& why) {
            return std::invalid_argument(
                QStringLiteral("line %1 (\"%2\"): %3").arg(n + 1).arg(lines[n], why).toStdString());
        };
        if (eq < 0) throw refuse(QStringLiteral("expected KEY = VALUE"));
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        // LINHA must be a whole number of at least 1; "0" or "three" is refused.
        if (key == u"LINHA") {
            bool ok = false;
            const int id = value.toInt(&ok);
            if (!ok || id < 1) throw refuse(QStringLiteral("LINHA takes a line id"));
        } else {
            const Knob* k = findKnob(key);
            if (!k) throw refuse(QStringLiteral("no such setting"));
            if (!valueFits(*k, value))
                throw refuse(QStringLiteral("a value this setting cannot take"));
        }
        // Duplicates are found after upper-casing, so "linha" and "LINHA" on two lines clash.
        if (c.sets(key)) throw refuse(QStringLiteral("the setting is given twice"));
        c.settings_.push_back({key, value});
    }
    // An empty text or one holding only comments fails here, so every parsed configuration has a
    // line.
    if (!c.sets(QStringLiteral("LINHA")))
        throw std::invalid_argument("the configuration names no line (LINHA = ID)");
    return c;
}

// Writes settings in stored order with uniform spacing, so parsing this text yields the same list;
// a drawn configuration lists LINHA first.
QString PlantConfiguration::text() const {
    QString out;
    for (const Setting& s : settings_) out += s.key + QStringLiteral(" = ") + s.value + u'\n';
    return out;
}

int PlantConfiguration::line() const {
    // 0 when LINHA is absent or not a number; parse and draw both always set it.
    return value(QStringLiteral("LINHA")).toInt();
}

// Keys compare exactly, so callers pass the upper-case form.
QString PlantConfiguration::value(const QString& key, const QString& otherwise) const {
    for (const Setting& s : settings_)
        if (s.key == key) return s.value;
    return otherwise;
}

bool PlantConfiguration::sets(const QString& key) const {
    for (const Setting& s : settings_)
        if (s.key == key) return true;
    return false;
}

void applyConfiguration(const std::shared_ptr<db::Session>& session,
                        const PlantConfiguration& configuration, const ConfigurationScope& scope) {
    // Each setting becomes its own UPDATE, run in list order on the given session.
    for (const Setting& s : configuration.settings()) {
        const Knob* k = findKnob(s.key);
        if (!k || k->scope == Scope::Layout) continue;  // LINHA, LAYOUT.*: the caller's
        // The table is the text before the first dot and the column the rest, e.g.
        // ITEM_TABELA_PCP.DATA_ABATE gives ITEM_TABELA_PCP and DATA_ABATE.
        const QString table = s.key.section(u'.', 0, 0);
        const QString column = s.key.section(u'.', 1);
        // The names come from the fixed list above, never from the text read.
        QString sql;
        // Every statement binds the value as :v; the scope adds the row filters below.
        Bindings b{{QStringLiteral("v"), bound(*k, s.value)}};
        switch (k->scope) {
            case Scope::Destinations:
                // No WHERE clause: every slaughter destination row is changed.
                sql = QStringLiteral("UPDATE ZENIR_PEC.%1 SET %2 = :v").arg(table, column);
                break;
            case Scope::Line:
                sql = QStringLiteral("UPDATE ZENIR_PCP.%1 SET %2 = :v WHERE ID_LINHA_PRODUCAO = :l")
                          .arg(table, column);
                b.push_back({QStringLiteral("l"), num(scope.line)});
                break;
            case Scope::LineOrders:
                // Same shape as the line case but on TABELA_PCP, so every order of the played line
                // changes.
                sql = QStringLiteral("UPDATE ZENIR_PCP.%1 SET %2 = :v WHERE ID_LINHA_PRODUCAO = :l")
                          .arg(table, column);
                b.push_back({QStringLiteral("l"), num(scope.line)});
                break;
            case Scope::ProductItems:
                // Only the played product's items on the played line's orders change; other
                // products' items on those orders keep their values.
                sql = QStringLiteral(
                          "UPDATE ZENIR_PCP.%1 SET %2 = :v WHERE SEQUENCIAL_PRODUTO = :seq AND"
                          " ID_TABELA_PCP IN (SELECT ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP"
                          " WHERE ID_LINHA_PRODUCAO = :l)")
                          .arg(table, column);
                // The product sequence and the line id are both bound as real numbers through num.
                b.push_back({QStringLiteral("seq"), num(scope.product)});
                b.push_back({QStringLiteral("l"), num(scope.line)});
                break;
            case Scope::Product:
                sql = QStringLiteral(
                          "UPDATE ZENIR_VEN.%1 SET %2 = :v WHERE SEQUENCIAL_PRODUTO = :seq")
                          .arg(table, column);
                b.push_back({QStringLiteral("seq"), num(scope.product)});
                break;
            case Scope::Station:
                sql = QStringLiteral("UPDATE ZENIR_PCP.%1 SET %2 = :v WHERE ESTACAO = :estacao")
                          .arg(table, column);
                b.push_back({QStringLiteral("estacao"), db::Value::text(scope.station)});
                break;
            // Run and Layout produce no statement, so sql stays empty and nothing runs.
            case Scope::Run:
            case Scope::Layout:
                break;
        }
        if (!sql.isEmpty()) exec(session, sql, b);
    }
}

}  // namespace linesim
