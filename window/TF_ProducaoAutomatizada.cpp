#include "window/TF_ProducaoAutomatizada.h"

#include "plant/DataModule.h"
#include "database/DatabaseError.h"
#include "window/EventGridDelegate.h"
#include "window/EventGridModel.h"
#include "support/ExceptionHandler.h"
#include "window/LastLabelPicture.h"
#include "window/LineChoice.h"
#include "database/Query.h"
#include "plant/SharedRoutines.h"
#include "plant/SharedRoutinesGui.h"
#include "window/StationStatements.h"
#include "dialogs/TF_MensagemPadrao.h"
#include "dialogs/TF_Preview.h"
#include "window/WindowLook.h"
#include "capture/LineControl.h"
#include "capture/ReadingThreads.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The periodic restart of "Asuan" lines: 25 minutes.
constexpr int kRestartIntervalMs = 1'500'000;

}  // namespace

using namespace window_look;

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(zenir::TDataModule_Library& dataModule,
                                                 QWidget* parent)
    : QDialog(parent), dataModule_(dataModule) {
    // The creation handler does no work of its own: the queries open at show.
    db::Database& base = dataModule_.Database1;
    auto make = [&](const char* name) {
        auto q = std::make_unique<db::Query>(base);
        q->setSql(StationStatements::text(QString::fromLatin1(name)));
        return q;
    };
    Q_Empresa = make("Q_Empresa");
    Q_Parametros = make("Q_Parametros");
    Q_ParametrosProducao = make("Q_ParametrosProducao");
    Q_ValidaTodasLinhasAplipack = make("Q_ValidaTodasLinhasAplipack");
    Q_ValidaTodasLinhasTorfresma = make("Q_ValidaTodasLinhasTorfresma");
    Q_Processo = make("Q_Processo");
    Q_ListError = make("Q_ListError");

    errorReport_ = std::make_unique<ErrorTableReport>(
        [this] { return zenir::LogotipoEmpresa(dataModule_.Database1); });

    buildWidgets();
    using namespace std::chrono_literals;
    gridAfterBox_ = std::make_unique<PacedCall>(this, 500ms, [this] { btnatualizarClick(); });
    memoSync_ = std::make_unique<PacedCall>(this, 250ms, [this] { syncMemo(); });
    log_.setListener([this](const QString&) {
        if (!memoSyncPending_.exchange(true)) queue([this] { memoSync_->request(); });
    });
    qApp->installEventFilter(this);
    threads_ = std::make_unique<capture::ReadingThreads>(*this);
    control_ = std::make_unique<capture::LineControl>(*threads_, flags_, *this);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    qApp->removeEventFilter(this);
    {
        std::lock_guard lock(queueMutex_);
        closing_ = true;
    }
    log_.setListener({});
    // Stops and waits for every reading thread while all it uses still exists.
    control_.reset();
    threads_.reset();
    // Work the threads queued before the close is dropped now, while the link
    // thread it may release devices on still runs.
    QCoreApplication::removePostedEvents(this);
}

// --- show, line list, header ------------------------------------------------

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    module::guarded([this] { FormShow(); })();
}

void TF_ProducaoAutomatizada::FormShow() {
    showing_ = true;
    struct EndOfShow {
        bool& flag;
        ~EndOfShow() { flag = false; }
    } endOfShow{showing_};
    // 1. System menu and maximise; maximised (the screen's available area
    // first, for displays without a window manager to maximise it).
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // 2. Monitoring on.
    cbMonitorar->setChecked(true);
    cbMonitorarClick();
    // 3. The line list on its first row, then the vendor line lists.
    Q_Empresa->Close();
    Q_Empresa->Open();
    fillLineList();
    Q_Empresa->First();
    empresaRow_ = 0;
    Q_EmpresaAfterScroll();
    Q_ValidaTodasLinhasAplipack->Close();
    Q_ValidaTodasLinhasAplipack->Open();
    Q_ValidaTodasLinhasTorfresma->Close();
    Q_ValidaTodasLinhasTorfresma->Open();
    // 4. Title from the first row's supplier (not changed afterwards).
    setWindowTitle(lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText() == kAsuan
                       ? QStringLiteral("Produção Automática - Asuan")
                       : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    // 5.
    HabilitaBotaoInicio();
    // 6. Production date: the server's day.
    cxDateEdit1->setDate(zenir::DataHoraServidor(dataModule_.Database1).date());
    // 7.
    edtestacao->setText(zenir::NomeEstacao());
    // 8. The company's parameters, of the row current now.
    const std::int64_t empresa = lineValue(QStringLiteral("codigo_empresa")).toInteger();
    Q_Parametros->Close();
    Q_Parametros->ParamByName(QStringLiteral("codigo_empresa")).setInteger(empresa);
    Q_Parametros->Open();
    Q_ParametrosProducao->Close();
    Q_ParametrosProducao->ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(empresa);
    Q_ParametrosProducao->ParamByName(QStringLiteral("NOME_ESTACAO")).setText(edtestacao->text());
    Q_ParametrosProducao->Open();
    // 9-11.
    setProgressText(QStringLiteral("Aguardando iniciar o processo..."));
    timerThread_->stop();
    timerThread_->setInterval(kRestartIntervalMs);
    codControleConexao = 10;
    HabilitaBotaoInicio();
    // The grid is filled once at opening (every line, as no line is chosen
    // yet), once the window shows: an error then appears in front of it.
    QTimer::singleShot(0, this, module::guarded([this] { btnatualizarClick(); }));
}

void TF_ProducaoAutomatizada::fillLineList() {
    // The descriptions, each followed by its company where two companies
    // have lines of the same description.
    std::vector<LineListEntry> entries;
    std::vector<double> ids;
    for (Q_Empresa->First(); !Q_Empresa->Eof(); Q_Empresa->Next()) {
        entries.push_back({Q_Empresa->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                           Q_Empresa->FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsInteger(),
                           {}});
        ids.push_back(Q_Empresa->FieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).AsFloat());
    }
    QStringList captions = lineListCaptions(entries);
    bool named = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (captions[static_cast<qsizetype>(i)] == entries[i].descricao) continue;
        entries[i].nomeEmpresa = zenir::NomeEmpresa(dataModule_.Database1,
                                                    static_cast<double>(entries[i].codigoEmpresa));
        named = true;
    }
    if (named) captions = lineListCaptions(entries);
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    for (size_t i = 0; i < entries.size(); ++i)
        DBLookupComboBox1->addItem(captions[static_cast<qsizetype>(i)], ids[i]);
    // The list starts with no visible choice.
    DBLookupComboBox1->setCurrentIndex(-1);
}

void TF_ProducaoAutomatizada::chooseLine(int row) {
    if (row < 0 || !Q_Empresa->Active() || row >= Q_Empresa->RecordCount()) {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->setCurrentIndex(-1);
        HabilitaBotaoInicio();
        return;
    }
    if (DBLookupComboBox1->currentIndex() != row) {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->setCurrentIndex(row);
    }
    Q_Empresa->First();
    for (int i = 0; i < row; ++i) Q_Empresa->Next();
    empresaRow_ = row;
    Q_EmpresaAfterScroll();
    // The grid follows the line chosen.
    if (shown_ && !showing_) btnatualizarClick();
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    HabilitaBotaoInicio();
    Q_Processo->Close();
    Q_Processo->ParamByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .setInteger(lineValue(QStringLiteral("ID_LINHA_PRODUCAO")).toInteger());
    Q_Processo->Open();
}

void TF_ProducaoAutomatizada::HabilitaBotaoInicio() {
    const bool complete = !edtestacao->text().trimmed().isEmpty() &&
                          !DBLookupComboBox1->currentText().trimmed().isEmpty() &&
                          !cxDateEdit1->text().trimmed().isEmpty();
    if (complete) {
        if (btnInicio->text() != kParar) {
            setPanelColour(kGreen);
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(kParar);
            setPanelColour(kRed);
        }
    } else {
        setPanelColour(kGrey);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::setPanelColour(const QColor& colour) {
    QPalette p = pnInicio->palette();
    p.setColor(QPalette::Window, colour);
    pnInicio->setPalette(p);
    pnInicio->setStyleSheet(
        QStringLiteral("#pnInicio { background-color: %1; border-radius: 4px; }")
            .arg(colour.name()));
}

// --- start and stop -----------------------------------------------------------

capture::TThreadLeitura* TF_ProducaoAutomatizada::currentThread() const {
    return threads_ ? threads_->current() : nullptr;
}

bool TF_ProducaoAutomatizada::running() const {
    return btnInicio->text() == kParar;
}

QString TF_ProducaoAutomatizada::fornecedorDaLinha() const {
    return Q_Empresa->Active() && !Q_Empresa->Eof()
               ? lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText()
               : QString();
}

QVariant TF_ProducaoAutomatizada::utilizaRendimento() {
    const db::Value rendimento =
        zenir::ValorConfiguracao(dataModule_.Database1, QStringLiteral("utiliza_rendimento"));
    return rendimento.isNull() ? QVariant(0) : QVariant(rendimento.toFloat());
}

void TF_ProducaoAutomatizada::showRunning(bool running) {
    // The window cannot be closed while the line runs: no close button.
    closeAllowed_ = !running;
    if (windowFlags().testFlag(Qt::WindowCloseButtonHint) == running) {
        // setWindowFlags would hide the window, ending a modal exec(): the
        // widget's flags change in place and its native window is told.
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::WindowCloseButtonHint, !running);
        overrideWindowFlags(flags);
        if (QWindow* native = windowHandle()) native->setFlags(flags);
    }
    if (!running) {
        notice_.lineStopped();
        showNotice();
    }
    btnInicio->setText(running ? kParar : kIniciar);
    setPanelColour(running ? kRed : kGreen);
    DBLookupComboBox1->setEnabled(!running);
    cxDateEdit1->setEnabled(!running);
}

void TF_ProducaoAutomatizada::startRestartTimer() {
    timerThread_->start(kRestartIntervalMs);
}

void TF_ProducaoAutomatizada::stopRestartTimer() {
    timerThread_->stop();
}

void TF_ProducaoAutomatizada::scheduleRestart(std::chrono::milliseconds wait) {
    restartTimer_->start(wait);
}

void TF_ProducaoAutomatizada::cancelRestart() {
    restartTimer_->stop();
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    if (control_->running()) {
        control_->btnInicioClick();
        return;
    }
    // A production date after the server's day starts only when the operator says so.
    const QString question = futureProductionDateQuestion(
        cxDateEdit1->date(), zenir::DataHoraServidor(dataModule_.Database1).date());
    if (!question.isEmpty()) {
        const bool start =
            ask_ ? ask_(question)
                 : QMessageBox::question(this, QString::fromUtf16(equipment::kCaptionAdvertencia),
                                         question, QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        if (!start) return;
    }
    notice_.startPressed();
    showNotice();
    control_->btnInicioClick();
    if (control_->running()) {
        btnatualizarClick();  // the grid follows the started line
    } else {
        notice_.lineStopped();  // an abandoned start: its device boxes were shown
        showNotice();
    }
}

void TF_ProducaoAutomatizada::setQuestionHook(std::function<bool(const QString&)> ask) {
    ask_ = std::move(ask);
}

void TF_ProducaoAutomatizada::ControlaProcesso(int Iniciar) {
    control_->ControlaProcesso(Iniciar);
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(capture::TThreadLeitura& ended) {
    // The thread's last log lines (its exception) reach the notice first.
    syncMemo();
    const bool current = currentThread() == &ended;
    const bool erro = flags_.vErroThread();
    control_->ExecutarDepoisThread(ended);
    if (current) {
        notice_.threadEnded(erro, ended.configurationError());
        showNotice();
    }
}

void TF_ProducaoAutomatizada::ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) {
    // The label thread's messages always sound the error.
    ExibeMensagemPadrao(texto, tamanhoFonte, true);
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    control_->TimerThreadTimer();
}

// --- keys and closing -----------------------------------------------------------

bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event) {
    // The window previews the keys of all its controls (F10 from anywhere).
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && !key->isAutoRepeat()) {
            module::guarded([this] { FormKeyDown(Qt::Key_F10); })();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_ProducaoAutomatizada::FormKeyDown(int key) {
    if (key == Qt::Key_F10 && pnInicio->isEnabled()) btnInicioClick();
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    // The title bar's close does nothing while the line runs.
    if (!closeAllowed_) {
        event->ignore();
        return;
    }
    module::guarded([this] { FormClose(); })();
    QDialog::closeEvent(event);
}

void TF_ProducaoAutomatizada::reject() {
    if (!closeAllowed_) return;  // Esc does not close a running line either
    QDialog::reject();
}

void TF_ProducaoAutomatizada::FormClose() {
    if (auto* t = currentThread(); t && !t->Terminated()) t->Terminate();
    threads_->forget();
}

// --- progress text, log, grid ------------------------------------------------------

void TF_ProducaoAutomatizada::setProgressText(const QString& text) {
    edtprogresso->setText(text);
}

void TF_ProducaoAutomatizada::edtprogressoChange(const QString& text) {
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, text == kParado ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::cbMonitorarClick() {
    log_.setEnabled(cbMonitorar->isChecked());
    clearMonitoringLog();
}

void TF_ProducaoAutomatizada::Monitoragem(const QString& FMsg) {
    log_.Monitoragem(FMsg);
}

void TF_ProducaoAutomatizada::clearMonitoringLog() {
    log_.clear();
    mmMonitorar->clear();
}

void TF_ProducaoAutomatizada::syncMemo() {
    memoSyncPending_ = false;
    // Only the lines not shown yet are appended; the memo drops its oldest itself.
    const QStringList added = log_.linesSince(memoCursor_);
    if (added.isEmpty()) return;
    const LineNotice::Level before = notice_.level();
    const QString beforeText = notice_.text();
    for (const QString& line : added) notice_.monitoringLine(line);
    if (notice_.level() != before || notice_.text() != beforeText) showNotice();
    mmMonitorar->appendPlainText(added.join(QLatin1Char('\n')));
    mmMonitorar->verticalScrollBar()->setValue(mmMonitorar->verticalScrollBar()->maximum());
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    // Runs now unless a refresh is under way (its error box may be showing):
    // that one then runs again once it has succeeded.
    if (refreshGate_.request()) runGridRefresh();
}

void TF_ProducaoAutomatizada::runGridRefresh() {
    if (!refreshGate_.begin()) return;
    bool succeeded = true;
    try {
        // Close, bind the date and the line, reopen.
        mainTable_->clear();
        if (cxDateEdit1->date() != cxDateEdit1->minimumDate())
            mainTable_->refresh(cxDateEdit1->date(), gridLine());
    } catch (...) {
        succeeded = false;
        module::handleApplicationException(std::current_exception());
    }
    if (refreshGate_.end(succeeded))
        QTimer::singleShot(0, this, module::guarded([this] { runGridRefresh(); }));
}

qint64 TF_ProducaoAutomatizada::gridLine() const {
    if (DBLookupComboBox1->currentIndex() < 0) return 0;
    return lineValue(QStringLiteral("id_linha_producao")).toInteger();
}

void TF_ProducaoAutomatizada::showEventMessage(int row) {
    if (row < 0 || row >= mainTable_->rowCount()) return;
    const QString message = mainTable_->value(row, "mensagem").toString();
    if (message.isEmpty()) return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Mensagem"), message, QMessageBox::Ok,
                    this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void TF_ProducaoAutomatizada::showNotice() {
    const QString text = notice_.text();
    if (text.isEmpty()) {
        lblAvisoLinha->clear();
        lblAvisoLinha->hide();
        return;
    }
    const bool stopped = notice_.level() == LineNotice::Level::Stopped;
    QString html =
        QStringLiteral("<span style=\"color:%1; font-size:16px; font-weight:bold\">%2</span>")
            .arg(stopped ? QStringLiteral("#cc0000") : QStringLiteral("#b35900"),
                 text.toHtmlEscaped());
    QString detail = notice_.detail();
    if (!detail.isEmpty()) {
        lblAvisoLinha->setToolTip(detail);
        if (detail.size() > 400) detail = detail.left(400) + QStringLiteral("…");
        html += QStringLiteral("<br><span style=\"color:#404040\">%1</span>")
                    .arg(detail.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    } else {
        lblAvisoLinha->setToolTip({});
    }
    lblAvisoLinha->setText(html);
    lblAvisoLinha->show();
}

QColor TF_ProducaoAutomatizada::swatchColour(GridColours::RowColour colour) const {
    const QFrame* s =
        colour == GridColours::RowColour::BoxAlreadyUsed ? pnERROR_0005 : pnERROR_9999;
    return s->palette().color(QPalette::Window);
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    Q_ListError->Close();
    Q_ListError->Open();
    std::vector<ErrorTable::Row> rows;
    for (Q_ListError->First(); !Q_ListError->Eof(); Q_ListError->Next())
        rows.push_back({Q_ListError->FieldByName(QStringLiteral("CODIGO")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("LABEL1")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("LABEL2")).AsString()});
    errorReport_->setRows(std::move(rows));
    // The preview is released when it closes, also when showing it failed.
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(*errorReport_);
}

// --- the reading thread's link ----------------------------------------------------

db::Database& TF_ProducaoAutomatizada::database() {
    return dataModule_.Database1;
}

std::int64_t TF_ProducaoAutomatizada::shownLineId() const {
    if (!Q_Empresa || !Q_Empresa->Active() || Q_Empresa->Eof()) return 0;
    return lineValue(QStringLiteral("ID_LINHA_PRODUCAO")).toInteger();
}

db::Value TF_ProducaoAutomatizada::lineValue(const QString& column) const {
    if (!Q_Empresa->Active() || Q_Empresa->Eof())
        throw db::DatabaseError(db::DatabaseError::Kind::Misuse,
                                QStringLiteral("Q_Empresa: no line row to read ") + column);
    return Q_Empresa->FieldByName(column).value();
}

std::optional<equipment::StationLine> TF_ProducaoAutomatizada::firstActiveLine(
    const QString& fornecedor) const {
    db::Query* q = fornecedor == QLatin1String("Aplipack")    ? Q_ValidaTodasLinhasAplipack.get()
                   : fornecedor == QLatin1String("Torfresma") ? Q_ValidaTodasLinhasTorfresma.get()
                                                              : nullptr;
    if (!q || !q->Active() || q->RecordCount() == 0) return std::nullopt;
    q->First();
    equipment::StationLine line;
    line.id_linha_producao = q->FieldByName(QStringLiteral("id_linha_producao")).AsFloat();
    line.codigo_empresa =
        static_cast<std::int32_t>(q->FieldByName(QStringLiteral("codigo_empresa")).AsInteger());
    line.descricao = q->FieldByName(QStringLiteral("descricao")).AsString();
    line.fornecedor = fornecedor;
    line.host_automatizacao = q->FieldByName(QStringLiteral("host_automatizacao")).AsString();
    line.port_automatizacao =
        static_cast<std::int32_t>(q->FieldByName(QStringLiteral("port_automatizacao")).AsInteger());
    return line;
}

QString TF_ProducaoAutomatizada::statementText(const QString& queryName) const {
    return StationStatements::text(queryName);
}

bool TF_ProducaoAutomatizada::hasStatement(const QString& queryName) const {
    return StationStatements::contains(queryName);
}

QString TF_ProducaoAutomatizada::nomeEstacao() const {
    return edtestacao->text();
}

void TF_ProducaoAutomatizada::queue(std::function<void()> work) {
    std::lock_guard lock(queueMutex_);
    if (closing_) return;
    QMetaObject::invokeMethod(this, module::guarded([work = std::move(work)] { work(); }),
                              Qt::QueuedConnection);
}

// --- operator messages of the equipment code ------------------------------------------

void TF_ProducaoAutomatizada::onWindowThread(const std::function<void()>& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

void TF_ProducaoAutomatizada::warningBox(const QString& text) {
    onWindowThread([&] {
        notice_.deviceWarning(text);
        showNotice();
        QMessageBox box(QMessageBox::Warning, QString::fromUtf16(equipment::kCaptionAdvertencia),
                        text, QMessageBox::Ok, this);
        box.exec();
    });
}

void TF_ProducaoAutomatizada::warningDialog(const QString& text) {
    onWindowThread([&] {
        notice_.deviceWarning(text);
        showNotice();
        QMessageBox::warning(this, QStringLiteral("Aviso"), text);
    });
}

void TF_ProducaoAutomatizada::errorMessage(const QString& text) {
    onWindowThread([&] {
        notice_.deviceWarning(text);
        showNotice();
        QMessageBox::critical(this, QStringLiteral("Erro"), text);
    });
}
