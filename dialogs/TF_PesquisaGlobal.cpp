#include "dialogs/TF_PesquisaGlobal.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

#include "database/Query.h"
#include "dialogs/SearchDialog.h"
#include "dialogs/SearchStatement.h"
#include "support/ExceptionHandler.h"

namespace {

const char* const kWordSearch = "WordSearch";

// True when the statement has a parameter of that name.
bool hasParameter(db::Database& database, const QString& sql, const QString& name) {
    db::Query q(database);
    q.setSql(sql);
    for (int i = 0; i < q.ParamCount(); ++i)
        if (q.Params(i).name().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(DatabaseRef database, QWidget* parent)
    : QDialog(parent), database_(std::move(database)) {
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(700, 460);
    avisa = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral(".:: Advertência ::."), text);
    };

    pnlPesquisa_ = new QWidget(this);
    modo_ = new QComboBox(pnlPesquisa_);
    modo_->addItems({QStringLiteral("Conteúdo"), QStringLiteral("Iniciado por"),
                     QStringLiteral("Finalizado por")});
    wordSearch_ = new QLineEdit(pnlPesquisa_);
    wordSearch_->setObjectName(QStringLiteral("Word_Search"));
    auto* localizar = new QPushButton(QStringLiteral("&Localizar"), pnlPesquisa_);
    localizar->setAutoDefault(false);
    auto* searchRow = new QHBoxLayout(pnlPesquisa_);
    searchRow->setContentsMargins(6, 6, 6, 0);
    searchRow->addWidget(modo_);
    searchRow->addWidget(wordSearch_, 1);
    searchRow->addWidget(localizar);

    model_ = new search::SearchResultModel(this);
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancela =
        buttons->addButton(QStringLiteral("&Cancela"), QDialogButtonBox::RejectRole);
    ok->setAutoDefault(false);
    cancela->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlPesquisa_);
    layout->addWidget(grid_, 1);
    layout->addWidget(buttons);

    using module::guarded;
    connect(ok, &QPushButton::clicked, this, guarded([this](auto&&...) { Aceita(); }));
    connect(cancela, &QPushButton::clicked, this, &QDialog::reject);
    connect(localizar, &QPushButton::clicked, this, guarded([this](auto&&...) { Localizar(); }));
    connect(wordSearch_, &QLineEdit::returnPressed, this, guarded([this] { Localizar(); }));
    connect(grid_, &QAbstractItemView::doubleClicked, this,
            guarded([this](const QModelIndex& index) {
                if (index.isValid()) Aceita();
            }));
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int column) { TitleClick(column); }));
}

QString TF_PesquisaGlobal::pattern() const {
    const QString text = wordSearch_->text().trimmed().toUpper();
    switch (modo_->currentIndex()) {
        case 1:
            return text + QLatin1Char('%');
        case 2:
            return QLatin1Char('%') + text;
        default:
            return QLatin1Char('%') + text + QLatin1Char('%');
    }
}

QString TF_PesquisaGlobal::statementFor(const QString& order) const {
    QString statement = QStringLiteral("SELECT T.* FROM (\n") + SQL + QStringLiteral("\n) T");
    if (!order.isEmpty()) statement += QStringLiteral("\nORDER BY ") + order;
    return statement;
}

void TF_PesquisaGlobal::run(const QString& statement, const QString& wordSearch) {
    search::Bindings bindings = Params;
    if (hasParameter(database_(), statement, QString::fromLatin1(kWordSearch)))
        bindings.emplace_back(QString::fromLatin1(kWordSearch), db::Value::text(wordSearch));
    search::SearchResult result = search::runSearch(database_(), statement, bindings, rowLimit_);
    model_->setResult(std::move(result), -1, -1, false);
    statement_ = statement;
    boundWord_ = wordSearch;
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
}

QVariant TF_PesquisaGlobal::Open() {
    chosen_.clear();
    orderColumn_ = -1;
    try {
        if (ResultField < 1) throw std::runtime_error("ResultField começa em 1.");
        pnlPesquisa_->setVisible(WordSearch);
        modo_->setCurrentIndex(0);
        wordSearch_->setText(QStringLiteral("%"));
        orderText_.clear();
        run(statementFor({}), QStringLiteral("%"));
        if (ResultField > model_->columnCount())
            throw std::runtime_error(
                QStringLiteral("A coluna de retorno %1 não existe na pesquisa.")
                    .arg(ResultField)
                    .toStdString());
        const int result = exec();
        model_->setResult({}, -1, -1, false);
        if (result != QDialog::Accepted || chosen_.empty()) return {};
        return search::toVariant(chosen_[static_cast<size_t>(ResultField - 1)]);
    } catch (...) {
        model_->setResult({}, -1, -1, false);
        module::handleApplicationException(std::current_exception());
        return {};
    }
}

QVariant TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > static_cast<int>(chosen_.size())) return {};
    return search::toVariant(chosen_[static_cast<size_t>(index - 1)]);
}

void TF_PesquisaGlobal::Localizar() {
    // A new search keeps the order the operator chose.
    run(statementFor(orderText_), pattern());
}

void TF_PesquisaGlobal::TitleClick(int column) {
    if (column < 0 || column >= model_->columnCount()) return;
    const bool ascending = column == orderColumn_ ? !orderAscending_ : true;
    const QString order = search::quotedName(model_->result().columns[column]) +
                          (ascending ? QStringLiteral(" ASC /* ORDER ASC */")
                                     : QStringLiteral(" DESC /* ORDER DESC */"));
    try {
        run(statementFor(order), boundWord_);
    } catch (...) {
        avisa(QStringLiteral("Erro no filtro!"));
        run(statementFor(orderText_), boundWord_);
        return;
    }
    orderText_ = order;
    orderColumn_ = column;
    orderAscending_ = ascending;
}

void TF_PesquisaGlobal::Aceita() {
    const QModelIndex current = grid_->currentIndex();
    chosen_.clear();
    if (current.isValid()) chosen_ = model_->result().rows[static_cast<size_t>(current.row())];
    accept();
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    wordSearch_->clear();
    wordSearch_->setFocus();
    QMetaObject::invokeMethod(this, &TF_PesquisaGlobal::opened, Qt::QueuedConnection);
}

void TF_PesquisaGlobal::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focusWidget() != wordSearch_) module::guarded([this] { Aceita(); })();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
