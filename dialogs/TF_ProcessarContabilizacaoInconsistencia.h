// TF_ProcessarContabilizacaoInconsistencia: the accounting-inconsistency
// report window. Lists the rows of ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO in
// a read-only grid and prints them ("&Imprime", straight to the default
// printer) as the A4 report "Relação Inconsistências Contabilização" with the
// current company's name and the period (today's server date, twice).
//
// User-interface thread only. The window borrows the database component it is
// given (which must outlive it); it owns its rows, its grid model and its
// report. The error handler creates it, calls AbreInconsistencias() and shows
// it modally when RecordCount() > 0.
#pragma once

#include "dialogs/Report.h"
#include "dialogs/TF_Single_Form5.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <vector>

namespace db {
class Database;
}
class QTableView;

// One recorded inconsistency.
struct Inconsistencia {
    QString codigoEmpresa;  // as text: the grid and the report only show it
    QDateTime data;
    QString chave;
    QString especie;
    QString documento;
    QString descricao;      // first 250 characters of descricaoErro
    QString descricaoErro;  // full text
};

// Read-only grid model over the fetched rows: "Empresa", "Data", "Chave",
// "Espécie", "Documento", "Descrição".
class InconsistenciaModel : public QAbstractTableModel {
public:
    explicit InconsistenciaModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setRows(std::vector<Inconsistencia> rows);
    const std::vector<Inconsistencia>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<Inconsistencia> rows_;
};

// The printed list. Its "Empresa:" and "Período:" values are filled from the
// window's fields before every rendering; the description grows to as many
// lines as it needs (a row taller than a page is cut at the page's end).
class InconsistenciaReport : public Report {
public:
    InconsistenciaReport(const InconsistenciaModel& model, const QString& empresa,
                         const QString& periodo)
        : model_(model), empresaFonte_(empresa), periodoFonte_(periodo) {}

    QString title() const override;
    QPageLayout pageLayout() const override;
    void beforePrint() override;
    int pageCount(QPrinter& printer) override;
    void paintPage(QPainter& painter, QPrinter& printer, int page) override;

    // Footer caption naming the product.
    static QString legendaProduto();

private:
    struct Layout;
    const InconsistenciaModel& model_;
    const QString& empresaFonte_;  // the window's sEmpresaContabil
    const QString& periodoFonte_;  // the window's sPeriodoContabil
    QString empresa_;
    QString periodo_;
    QString emissao_;
    std::vector<int> firstRowOfPage_;  // per page; one past the end closes the list
    std::vector<double> rowHeights_;
};

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(db::Database& database,
                                                      QWidget* parent = nullptr);

    // Reruns the inconsistency list (Q_Inconsistencia) and refills the grid.
    void AbreInconsistencias();
    int RecordCount() const { return model_->rowCount(); }

    const QString& sEmpresaContabil() const { return sEmpresaContabil_; }
    const QString& sPeriodoContabil() const { return sPeriodoContabil_; }
    QTableView* grid() const { return grid_; }
    const InconsistenciaModel& model() const { return *model_; }
    InconsistenciaReport& Relatorio() { return relatorio_; }

    // The list's statement: every column plus DESCRICAO, by date and kind.
    static QString sqlInconsistencia();

private:
    void imprime();

    db::Database& database_;
    QString sEmpresaContabil_;
    QString sPeriodoContabil_;
    InconsistenciaModel* model_;
    QTableView* grid_;
    InconsistenciaReport relatorio_;
};
