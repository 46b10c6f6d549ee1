/*
 * Runs one modal lookup per call to execSearch, which clears the state left by any earlier
 * opening. It then learns the result columns by running the wrapped statement for zero rows,
 * checks the setup against those columns and fills the field list. The first search runs before
 * show or, with searchOnShow, from onShown once the dialog is visible. Localizar and TitleClick
 * build a new statement, make it statement_ and run it; if the run throws, the previous statement
 * is put back. Aceita copies rows into accepted_, and execSearch returns them after exec() ends.
 */
#include "dialogs/SearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

#include "database/Database.h"
#include "database/Session.h"
#include "support/ExceptionHandler.h"

namespace search {

namespace {

// The grid binds ten columns: the check-box column and nine data columns.
constexpr int kGridColumns = 10;

// Holds the wait cursor for one scope and restores it during unwinding when a search throws.
// Copying is deleted so that each object makes exactly one set and one restore on Qt's
// override-cursor stack.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Setup errors thrown here before exec() reach the caller of execSearch; inside a guarded handler
// they go to the exception handler instead.
[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

}  // namespace

SearchDialog::SearchDialog(DatabaseRef database, SearchVariant variant, QWidget* parent)
    : QDialog(parent), database_(std::move(database)), variant_(std::move(variant)) {
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(760, 500);
    // Public, so a caller or a test can replace the information box with its own reporter.
    informa = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Informação"), text);
    };

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("BarraFerramentas"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setStyleSheet(
        QStringLiteral("QToolBar#BarraFerramentas { background: white; border: none;"
                       " border-bottom: 1px solid gray; }"));
    ok_ =
        toolBar->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"));
    cancela_ = toolBar->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("&Cancela"));
    localizar_ = toolBar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    variant_.searchCaption);
    localizar_->setToolTip(QStringLiteral("Localiza um registro"));
    tabela_ = toolBar->addAction(QStringLiteral("&Tabela"));
    tabela_->setVisible(false);

    // Filter panel.
    pnlFiltro_ = new QWidget(this);
    comboBox1_ = new QComboBox(pnlFiltro_);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    comboBox1_->setMinimumContentsLength(14);
    comboBox2_ = new QComboBox(pnlFiltro_);
    comboBox2_->setObjectName(QStringLiteral("ComboBox2"));
    // Each entry's data is the operator as an int, which Localizar casts back, so the order of
    // variant_.operators sets the entry numbers that defaultOperator picks from.
    for (SearchOperator op : variant_.operators)
        comboBox2_->addItem(operatorText(op), static_cast<int>(op));
    wordSearch_ = new QLineEdit(pnlFiltro_);
    wordSearch_->setObjectName(QStringLiteral("Word_Search"));
    maiusculas_ = new QRadioButton(QStringLiteral("&Maiúsculas"), pnlFiltro_);
    minusculas_ = new QRadioButton(QStringLiteral("Mi&núsculas"), pnlFiltro_);
    identico_ = new QRadioButton(QStringLiteral("&Idêntico"), pnlFiltro_);
    // The button group makes the three case options exclusive, and caseMode reads whichever one is
    // checked.
    maiusculas_->setChecked(true);
    auto* caseGroup = new QButtonGroup(pnlFiltro_);
    caseGroup->addButton(maiusculas_);
    caseGroup->addButton(minusculas_);
    caseGroup->addButton(identico_);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(comboBox1_);
    filterRow->addWidget(comboBox2_);
    filterRow->addWidget(wordSearch_, 1);
    auto* caseRow = new QHBoxLayout;
    caseRow->addWidget(maiusculas_);
    caseRow->addWidget(minusculas_);
    caseRow->addWidget(identico_);
    caseRow->addStretch(1);
    auto* filterLayout = new QVBoxLayout(pnlFiltro_);
    filterLayout->setContentsMargins(6, 6, 6, 0);
    filterLayout->addLayout(filterRow);
    filterLayout->addLayout(caseRow);

    pnlAtivo_ = new QWidget(this);
    pnlAtivo_->setObjectName(QStringLiteral("pnlAtivo"));
    ativos_ = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo_);
    inativos_ = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo_);
    // With only "Ativos" checked, Localizar adds an active-column filter with the value 1, so the
    // first search lists active rows only.
    ativos_->setChecked(true);
    auto* activeLayout = new QHBoxLayout(pnlAtivo_);
    activeLayout->setContentsMargins(6, 0, 6, 0);
    activeLayout->addWidget(ativos_);
    activeLayout->addWidget(inativos_);
    activeLayout->addStretch(1);

    model_ = new SearchResultModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("cxGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    QPalette colours = grid_->palette();
    // The same highlight is set for Inactive as for Active so the current row keeps its colour
    // while focus sits in the search text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, kSelectedRowColour);
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    grid_->setPalette(colours);

    limitNote_ = new QLabel(this);
    limitNote_->hide();

    pnlMultiplasSelecao_ = new QWidget(this);
    pnlMultiplasSelecao_->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto* selecionarTodos = new QPushButton(QStringLiteral("Selecionar Todos"));
    auto* desmarcarTodos = new QPushButton(QStringLiteral("Desmarcar Todos"));
    auto* inverterSelecao = new QPushButton(QStringLiteral("Inverter Seleção"));
    // Not auto-default, so Enter never presses these buttons; keyPressEvent alone decides what
    // Enter does.
    for (QPushButton* b : {selecionarTodos, desmarcarTodos, inverterSelecao})
        b->setAutoDefault(false);
    auto* multiLayout = new QHBoxLayout(pnlMultiplasSelecao_);
    multiLayout->setContentsMargins(6, 0, 6, 6);
    multiLayout->addWidget(selecionarTodos);
    multiLayout->addWidget(desmarcarTodos);
    multiLayout->addWidget(inverterSelecao);
    multiLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(pnlFiltro_);
    layout->addWidget(pnlAtivo_);
    layout->addWidget(grid_, 1);
    layout->addWidget(limitNote_);
    layout->addWidget(pnlMultiplasSelecao_);

    using module::guarded;
    // The handlers take auto&&... so one lambda fits triggered(bool), clicked(bool) and signals
    // with no arguments.
    connect(ok_, &QAction::triggered, this, guarded([this](auto&&...) { Aceita(); }));
    connect(cancela_, &QAction::triggered, this, &QDialog::reject);
    connect(localizar_, &QAction::triggered, this, guarded([this](auto&&...) { Localizar(); }));
    connect(wordSearch_, &QLineEdit::returnPressed, this, guarded([this] { Localizar(); }));
    // Here the search button starts off and follows the text; F3 checks the same enabled state
    // before it searches.
    if (variant_.searchNeedsText) {
        localizar_->setEnabled(false);
        connect(wordSearch_, &QLineEdit::textChanged, this,
                [this](const QString& text) { localizar_->setEnabled(!text.isEmpty()); });
    }
    // Clicking either box searches again at once, keeping the list in step with the boxes.
    connect(ativos_, &QCheckBox::clicked, this, guarded([this](auto&&...) { Localizar(); }));
    connect(inativos_, &QCheckBox::clicked, this, guarded([this](auto&&...) { Localizar(); }));
    connect(grid_, &QAbstractItemView::doubleClicked, this,
            guarded([this](const QModelIndex& index) { GridDoubleClick(index.row()); }));
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int column) { TitleClick(column); }));
    connect(selecionarTodos, &QPushButton::clicked, this, [this] { SelecionarTodos(); });
    connect(desmarcarTodos, &QPushButton::clicked, this, [this] { DesmarcarTodos(); });
    connect(inverterSelecao, &QPushButton::clicked, this, [this] { InverterSelecao(); });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, guarded([this] {
                if (localizar_->isEnabled()) Localizar();
            }));
}

// Head, the caller's SQL and tail with no WHERE or ORDER BY; every new search starts from this
// text.
SearchStatement SearchDialog::baseStatement() const {
    return SearchStatement(variant_.head, setup_.sql, variant_.tail);
}

// Returns -1 when the grid has no current cell, for example after a search that found nothing.
int SearchDialog::currentRow() const {
    const QModelIndex current = grid_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Maiusculas is the fallback when neither of the other two options is checked.
CaseMode SearchDialog::caseMode() const {
    if (minusculas_->isChecked()) return CaseMode::Minusculas;
    if (identico_->isChecked()) return CaseMode::Identico;
    return CaseMode::Maiusculas;
}

// The order of steps matters: discoverColumns must run before fillFieldList and the ORDER BY
// check, because both read columns_, activeColumn_ and rowIdColumn_.
std::optional<std::vector<std::vector<db::Value>>> SearchDialog::execSearch(
    const SearchSetup& setup) {
    setup_ = setup;
    accepted_.clear();
    orderLine_.clear();
    boundValue_.reset();
    statement_.reset();
    // Empties the grid so rows from an earlier opening never show under this one.
    model_->setResult({}, -1, -1, false);
    limitNote_->hide();
    // Every lookup starts with an empty search text: a text left from an earlier
    // lookup could otherwise select a row of this one on its own.
    wordSearch_->clear();

    pnlMultiplasSelecao_->setVisible(setup_.multiSelection);
    pnlFiltro_->setVisible(setup_.showFilter);
    discoverColumns();
    pnlAtivo_->setVisible(activeColumn_ >= 0);
    fillFieldList();
    if (!setup_.orderField.trimmed().isEmpty()) {
        // The name is trimmed and matched without regard to case. For example, " codigo " matches
        // the column CODIGO and gives ORDER BY with the quoted name.
        const int order = columnIndex(columns_, setup_.orderField.trimmed());
        if (order < 0)
            fail(QStringLiteral("A coluna de ordenação %1 não existe na pesquisa.")
                     .arg(setup_.orderField.trimmed()));
        orderLine_ = QStringLiteral("ORDER BY ") + quotedName(columns_[order]);
    }
    // This unfiltered first search binds no value and is not guarded, so a failure here is thrown
    // to the caller before the dialog appears.
    if (!variant_.searchOnShow) {
        SearchStatement first = baseStatement();
        first.setOrderBy(orderLine_);
        statement_ = first;
        runStatement(std::nullopt);
    }

    const int result = exec();
    // The query closes with the dialog.
    model_->setResult({}, -1, -1, false);
    statement_.reset();
    // A cancel returns nothing. An accept returns accepted_, which can be an empty vector when
    // Aceita found no row.
    if (result != QDialog::Accepted) return std::nullopt;
    return std::move(accepted_);
}

// Sets columns_, activeColumn_ and rowIdColumn_ for this opening and throws when the setup does
// not fit the result.
void SearchDialog::discoverColumns() {
    // The base statement with no rows: the columns cost nothing to learn.
    const SearchResult shape = runSearch(database_(), baseStatement().text(), {}, 0);
    columns_ = shape.columns;
    // The check-box column takes one grid slot. With multiple selection a statement may have 10
    // columns with SEL first; without it the limit is 9, so 10 columns fail.
    const int capacity = setup_.multiSelection ? kGridColumns : kGridColumns - 1;
    if (columns_.size() > capacity)
        fail(QStringLiteral("A pesquisa tem %1 colunas; a grade mostra no máximo %2.")
                 .arg(columns_.size())
                 .arg(capacity));
    if (setup_.multiSelection &&
        (columns_.isEmpty() || columns_[0].compare(u"SEL", Qt::CaseInsensitive) != 0))
        fail(QStringLiteral("Na seleção múltipla a primeira coluna da pesquisa deve ser SEL."));
    if (setup_.resultField < 0 || setup_.resultField >= columns_.size())
        fail(QStringLiteral("A coluna de retorno %1 não existe na pesquisa.")
                 .arg(setup_.resultField));

    activeColumn_ = -1;
    if (!setup_.activeColumn.isEmpty()) {
        activeColumn_ = columnIndex(columns_, setup_.activeColumn);
        if (activeColumn_ < 0)
            fail(QStringLiteral("A coluna %1 não existe na pesquisa.").arg(setup_.activeColumn));
    } else if (setup_.detectActiveColumn && setup_.sql.toUpper().contains(QLatin1String("ATIVO"))) {
        activeColumn_ = columnIndex(columns_, QStringLiteral("ATIVO"));
    }
    rowIdColumn_ = variant_.hideRowId ? columnIndex(columns_, QStringLiteral("ROWID")) : -1;
}

// Lists the columns that can be filtered, leaving out the active, ROWID and SEL columns. Each
// entry's data is its index in columns_; for SEL, CODIGO, NOME the entries are CODIGO (1) and NOME
// (2).
void SearchDialog::fillFieldList() {
    comboBox1_->clear();
    for (int c = 0; c < columns_.size(); ++c) {
        if (c == activeColumn_ || c == rowIdColumn_ || (setup_.multiSelection && c == 0)) continue;
        comboBox1_->addItem(columns_[c], c);
    }
    // An entry number out of range falls back to the first entry, or to -1 on an empty list.
    // defaultField counts list entries, not result columns.
    const auto preselect = [](QComboBox* list, int index) {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index
                              : list->count() > 0                 ? 0
                                                                  : -1);
    };
    preselect(comboBox1_, setup_.defaultField);
    preselect(comboBox2_, setup_.defaultOperator);
}

void SearchDialog::fitColumns() {
    QHeaderView* header = grid_->horizontalHeader();
    // Counts filter fields, not grid columns. With more than three fields the columns are sized to
    // their contents and can be resized; with fewer they share the width.
    if (comboBox1_->count() > 3) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(false);
        grid_->resizeColumnsToContents();
    } else {
        header->setSectionResizeMode(QHeaderView::Stretch);
    }
    if (setup_.multiSelection) header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

// Expects statement_ to be set. The text is bound under kSearchParameter only when a value is
// given. boundValue_ changes only after a successful run, so TitleClick binds the value that
// belongs to the statement in effect.
void SearchDialog::runStatement(const std::optional<QString>& value) {
    Bindings bindings;
    if (value)
        bindings.emplace_back(QString::fromLatin1(kSearchParameter), db::Value::text(*value));
    SearchResult result = runSearch(database_(), statement_->text(), bindings, rowLimit_);
    boundValue_ = value;
    showRows(std::move(result));
}

void SearchDialog::showRows(SearchResult result) {
    // Read before the result is moved into the model.
    const bool truncated = result.truncated;
    model_->setResult(std::move(result), setup_.multiSelection ? 0 : -1, activeColumn_,
                      activeColumn_ >= 0);
    // Hidden again on every run, after the model reset that setResult causes.
    if (rowIdColumn_ >= 0) grid_->setColumnHidden(rowIdColumn_, true);
    limitNote_->setText(
        QStringLiteral("Exibindo os primeiros %1 registros; refine a pesquisa.").arg(rowLimit_));
    limitNote_->setVisible(truncated);
    fitColumns();
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, setup_.multiSelection ? 1 : 0));
}

// Refuses to search when an active column exists and both boxes are off.
void SearchDialog::Localizar() {
    if (activeColumn_ >= 0 && !ativos_->isChecked() && !inativos_->isChecked()) {
        informa(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return;
    }
    const BusyCursor busy;
    SearchStatement next = baseStatement();
    // With no field selected (an empty field list) this neutral line keeps the later " AND ..."
    // filter valid, and no value is bound.
    SearchCondition condition{QStringLiteral("WHERE 1 = 1"), std::nullopt};
    const int field = comboBox1_->currentData().isValid() ? comboBox1_->currentData().toInt() : -1;
    if (field >= 0) {
        const auto op = static_cast<SearchOperator>(comboBox2_->currentData().toInt());
        condition = buildCondition(columns_[field], op, caseMode(), wordSearch_->text(),
                                   database_().session()->dialect());
    }
    next.setWhere(condition.line);
    next.setOrderBy(orderLine_);
    // A filter is added only when exactly one box is checked. Ativos alone adds "= 1", Inativos
    // alone adds "= 0", and both checked lists every row.
    if (activeColumn_ >= 0 && ativos_->isChecked() != inativos_->isChecked()) {
        next.appendLine(QStringLiteral(" AND %1 = %2 ")
                            .arg(quotedName(columns_[activeColumn_]),
                                 ativos_->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
    }
    // The statement in effect changes only when the new one has run.
    std::optional<SearchStatement> previous = std::exchange(statement_, next);
    try {
        runStatement(condition.value);
    } catch (...) {
        statement_ = std::move(previous);
        throw;
    }
    // Aceita closes the dialog. For that reason onShown runs from a queued call and not inside
    // showEvent.
    if (variant_.acceptSingleMatch && model_->rowCount() == 1) Aceita();
}

// With multiple selection and exactly one row, that row is returned whether or not it is checked.
// With more rows, the checked ones are returned in result order. Single selection returns the
// current row, if there is one. accept() is called in every case, even with nothing chosen.
void SearchDialog::Aceita() {
    accepted_.clear();
    const auto& rows = model_->result().rows;
    if (setup_.multiSelection) {
        if (rows.size() == 1) {
            accepted_.push_back(rows.front());
        } else {
            for (int row = 0; row < model_->rowCount(); ++row)
                if (model_->isSelected(row)) accepted_.push_back(rows[static_cast<size_t>(row)]);
        }
    } else if (const int row = currentRow(); row >= 0) {
        accepted_.push_back(rows[static_cast<size_t>(row)]);
    }
    accept();
}

void SearchDialog::GridDoubleClick(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    // Checks the double-clicked row so Aceita includes it along with any rows already checked.
    if (setup_.multiSelection) model_->setSelected(row, true);
    grid_->setCurrentIndex(model_->index(
        row, grid_->currentIndex().column() < 0 ? 0 : grid_->currentIndex().column()));
    Aceita();
}

// Ignored when the variant does not allow it, when no statement has run yet, or when the section
// lies outside columns_. Section numbers match columns_ directly, hidden ROWID and SEL included.
void SearchDialog::TitleClick(int column) {
    if (!variant_.titleClickOrders || !statement_ || column < 0 || column >= columns_.size())
        return;
    const QString line = QStringLiteral("ORDER BY ") + quotedName(columns_[column]);
    // Starts from the statement in effect so the current WHERE line and filters stay in place.
    SearchStatement next = *statement_;
    next.setOrderBy(line);
    std::optional<SearchStatement> previous = std::exchange(statement_, next);
    try {
        const BusyCursor busy;
        runStatement(boundValue_);
    } catch (...) {
        statement_ = std::move(previous);
        throw;
    }
    // Stored only after a successful run, so the next Localizar keeps the new order.
    orderLine_ = line;
}

// Sets the current cell again to the one held before the bulk change.
void SearchDialog::bulk(SearchResultModel::Bulk how) {
    const QModelIndex current = grid_->currentIndex();
    model_->setAllSelected(how);
    if (current.isValid()) grid_->setCurrentIndex(current);
}

void SearchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text is empty after execSearch, so selectAll only matters when the dialog is shown
    // again.
    wordSearch_->setFocus();
    wordSearch_->selectAll();
    // After show() returns, so that an accepting search can end the dialog's loop.
    QMetaObject::invokeMethod(this, &SearchDialog::onShown, Qt::QueuedConnection);
}

void SearchDialog::onShown() {
    // The dialog may already have closed before this queued call runs.
    if (!isVisible()) return;
    if (variant_.searchOnShow) {
        inativos_->setChecked(false);
        ativos_->setChecked(true);
        // Guarded, so an error here goes to the exception handler and the dialog stays open.
        // opened is emitted either way.
        module::guarded([this] { Localizar(); })();
    }
    emit opened();
}

void SearchDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter in the search text has already searched.
        if (focusWidget() != wordSearch_) module::guarded([this] { Aceita(); })();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace search
