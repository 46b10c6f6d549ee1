// The station window's widgets: built once by the constructor, laid out as
// the plant knows the window. Window's thread.
#include "window/TF_ProducaoAutomatizada.h"

#include "plant/DataModule.h"
#include "database/DatabaseError.h"
#include "window/EventDetailStrip.h"
#include "window/EventGridDelegate.h"
#include "window/EventGridModel.h"
#include "support/ExceptionHandler.h"
#include "window/LastLabelPicture.h"
#include "window/LineChoice.h"
#include "window/PendingLabelsPanel.h"
#include "database/Query.h"
#include "plant/SharedRoutines.h"
#include "plant/SharedRoutinesGui.h"
#include "window/StationStatements.h"
#include "dialogs/TF_Preview.h"
#include "window/WindowLook.h"
#include "window/WindowSizing.h"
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
#include <QMenu>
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

using namespace window_look;

// Creates every widget of the station window, lays them out top to bottom, then connects their
// handlers. WindowSizing::apply finds many of these widgets by the object names set here and skips
// any name it cannot find, so renaming a widget silently drops it from the height-based resizing.
void TF_ProducaoAutomatizada::buildWidgets() {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Only the first size; each Show or Resize that changes the height makes WindowSizing rescale
    // fonts, rows and minimum sizes.
    resize(1200, 720);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // Top panel: the header fields and the start button, the progress text
    // below them, and the two small buttons on the right.
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnTopo"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* topLayout = new QHBoxLayout(top);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    // Captions are children of the top frame; the lambda captures that frame by reference, so it
    // is only valid inside this method.
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, top);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);  // on a narrow screen a caption takes two lines
        return l;
    };
    DBLookupComboBox1 = new QComboBox(top);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    // These width settings hold only until WindowSizing::apply first runs: it switches the list to
    // minimum-contents sizing and sets its minimum width to fifteen times the font's pixel size.
    DBLookupComboBox1->setMinimumWidth(340);
    DBLookupComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cxDateEdit1 = new QDateEdit(top);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    // The minimum date stands for "no date": its text is empty.
    cxDateEdit1->setMinimumDate(QDate(1900, 1, 1));
    cxDateEdit1->setSpecialValueText(QStringLiteral(" "));
    // Starting on the minimum date makes runGridRefresh clear the grid instead of reading a day,
    // until a real date is chosen.
    cxDateEdit1->setDate(cxDateEdit1->minimumDate());
    cxDateEdit1->setMinimumWidth(130);
    edtestacao = new QLineEdit(top);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    // The station name is shown but not editable; segundaViaClick passes this text to
    // SecondCopyForm.
    edtestacao->setEnabled(false);
    edtestacao->setMinimumWidth(160);
    pnInicio = new QFrame(top);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(130, 44);
    auto* pnLayout = new QVBoxLayout(pnInicio);
    pnLayout->setContentsMargins(2, 2, 2, 2);
    btnInicio = new QPushButton(kIniciar, pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    btnInicio->setCursor(Qt::PointingHandCursor);
    // WindowSizing::apply rewrites the "font-size: Npx" part of this sheet with a regular
    // expression to max(16, fontPx + 4), so that pattern has to stay in the sheet.
    btnInicio->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; font-size: 16px; border: none; }"
        "QPushButton:disabled { color: #e8e8e8; }"));
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnLayout->addWidget(btnInicio);

    fields->addWidget(label(QStringLiteral("Linha de Produção")), 0, 0);
    fields->addWidget(label(QStringLiteral("Data de Produção")), 0, 1);
    fields->addWidget(label(QStringLiteral("Estação de Trabalho")), 0, 2);
    fields->addWidget(DBLookupComboBox1, 1, 0);
    fields->addWidget(cxDateEdit1, 1, 1);
    fields->addWidget(edtestacao, 1, 2);
    // The start panel spans both header rows in the fourth column.
    fields->addWidget(pnInicio, 0, 3, 2, 1);
    // Starts as kParado. edtprogressoChange colours the text red only while it equals kParado, and
    // black otherwise.
    edtprogresso = new QLineEdit(kParado, top);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    edtprogresso->setFocusPolicy(Qt::NoFocus);
    QFont pf = edtprogresso->font();
    pf.setPixelSize(32);
    pf.setBold(true);
    edtprogresso->setFont(pf);
    edtprogresso->setMinimumHeight(48);
    fields->addWidget(edtprogresso, 2, 0, 1, 4);
    // Under the progress text: why the line stopped, or which device it runs without.
    lblAvisoLinha = new QLabel(top);
    lblAvisoLinha->setObjectName(QStringLiteral("lblAvisoLinha"));
    lblAvisoLinha->setWordWrap(true);
    // Rich text because showNotice builds coloured HTML spans from escaped text, with line breaks
    // turned into br tags.
    lblAvisoLinha->setTextFormat(Qt::RichText);
    lblAvisoLinha->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden while there is no notice; showNotice shows it or hides it again on every change.
    lblAvisoLinha->hide();
    fields->addWidget(lblAvisoLinha, 3, 0, 1, 4);
    // Under the notice: what keeps boxes from being registered or written.
    lblEstadoEstacao = new QLabel(top);
    lblEstadoEstacao->setObjectName(QStringLiteral("lblEstadoEstacao"));
    lblEstadoEstacao->setWordWrap(true);
    lblEstadoEstacao->hide();
    fields->addWidget(lblEstadoEstacao, 4, 0, 1, 4);
    // Boxes whose label is pending: a button with their count opens the list.
    pendingLabels_ = new PendingLabelsPanel(dataModule_.Database1, zenir::NomeEstacao(), this);
    fields->addWidget(pendingLabels_->toggleButton(), 5, 0, 1, 2);
    // From here on, every status change redraws the label; showStationStatus hides it when the
    // status is empty.
    status_.onChanged = [this] { showStationStatus(); };
    // The line list takes the room left: the date and the station keep their
    // captions on one line whenever the header has room for them.
    fields->setColumnStretch(0, 1);
    topLayout->addLayout(fields, 1);
    auto* lastLabel = new LastLabelPicture([this] { return shownLineId(); }, top);
    topLayout->addWidget(lastLabel);
    // Queued, so the picture refreshes from the event loop after the directly connected handlers
    // of the same index change, HabilitaBotaoInicio among them, have run.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, lastLabel,
            &LastLabelPicture::refresh, Qt::QueuedConnection);

    auto* side = new QVBoxLayout;
    btnatualizar = new QToolButton(top);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setText(QStringLiteral("Atualizar"));
    btnatualizar->setToolTip(QStringLiteral("Atualiza Informações"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnatualizar->setIconSize(QSize(24, 24));
    btnTabelaErros = new QToolButton(top);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setText(QStringLiteral("Tabela de erros"));
    btnTabelaErros->setToolTip(QStringLiteral("Tabela de Erros PLC/ERP"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnTabelaErros->setIconSize(QSize(24, 24));
    side->addWidget(btnatualizar);
    side->addWidget(btnTabelaErros);
    btnSegundaVia = new QPushButton(QStringLiteral("Segunda via"), top);
    btnSegundaVia->setObjectName(QStringLiteral("btnSegundaVia"));
    btnSegundaVia->setMinimumHeight(48);
    side->addWidget(btnSegundaVia);
    side->addStretch(1);
    topLayout->addLayout(side);
    root->addWidget(top);

    // Event grid.
    mainTable_ = new EventGridModel(
        dataModule_.Database1, [this](GridColours::RowColour c) { return swatchColour(c); }, this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The model is set before the connections below, because the view's selectionModel, which is
    // connected to at the end of this method, is only available once a model is set.
    cxGrid1->setModel(mainTable_);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cxGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cxGrid1->verticalHeader()->hide();
    // Overridden by WindowSizing with the row height computed for the screen.
    cxGrid1->verticalHeader()->setDefaultSectionSize(22);
    cxGrid1->setWordWrap(false);
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPointSize(10);
    cxGrid1->setFont(gf);
    // A selected row keeps its colour, darker and framed (EventGridDelegate).
    cxGrid1->setStyleSheet(
        QStringLiteral("QTableView { background: white; gridline-color: #d8d8d8; }"));
    cxGrid1->setItemDelegate(new EventGridDelegate(cxGrid1));
    const auto& cols = EventGridModel::columns();
    // The grid's widths, widened where this platform's header font needs more for the caption.
    cxGrid1->horizontalHeader()->setFont(gf);
    // The header font is set first because sectionSizeHint measures the caption in it. For
    // example, a given width of 60 with a caption needing 84 gives 84. WindowSizing::fitColumns
    // applies the same rule on each grid resize.
    for (size_t c = 0; c < cols.size(); ++c) {
        const int section = static_cast<int>(c);
        cxGrid1->setColumnWidth(
            section,
            std::max(cols[c].width, cxGrid1->horizontalHeader()->sectionSizeHint(section)));
    }
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->horizontalHeader()->setHighlightSections(false);
    root->addWidget(pendingLabels_);
    // Stretch 1: the line panel holding the grid takes all the spare height; the rows above and
    // below keep their natural height.
    root->addWidget(buildLinePanel(cxGrid1), 1);
    // Under the grid: the facts behind the selected row, the message whole.
    pnDetalheEvento = new EventDetailStrip(this);
    root->addWidget(pnDetalheEvento);
    buildOutageWidgets();

    // Legend.
    auto* legend = new QFrame(this);
    legend->setObjectName(QStringLiteral("pnLegenda"));
    auto* legendLayout = new QHBoxLayout(legend);
    legendLayout->setContentsMargins(2, 0, 2, 0);
    legendLayout->setSpacing(6);
    auto* legendTitle = new QLabel(QStringLiteral("Legendas:"), legend);
    QFont lf = legendTitle->font();
    lf.setBold(true);
    legendTitle->setFont(lf);
    // The legend colours come from packed RGB constants. fromRgb splits each one into its red,
    // green and blue bytes, and swatchColour later reads them back as the palette's Window colour.
    pnERROR_9999 =
        swatch(QStringLiteral("pnERROR_9999"), fromRgb(GridColours::kSwatchERROR_9999), legend);
    pnERROR_0005 =
        swatch(QStringLiteral("pnERROR_0005"), fromRgb(GridColours::kSwatchERROR_0005), legend);
    legendLayout->addWidget(legendTitle);
    legendLayout->addWidget(pnERROR_9999);
    legendLayout->addWidget(new QLabel(QStringLiteral("Erros gerais"), legend));
    legendLayout->addSpacing(12);
    legendLayout->addWidget(pnERROR_0005);
    legendLayout->addWidget(new QLabel(QStringLiteral("Caixa já utilizada"), legend));
    legendLayout->addStretch(1);
    root->addWidget(legend);

    // Controls hidden in this configuration: monitoring stays on, the
    // automatic restart off, and the log panel out of sight.
    hiddenControls_ = new QWidget(this);
    hiddenControls_->setObjectName(QStringLiteral("pnMonitorar"));
    auto* hiddenLayout = new QVBoxLayout(hiddenControls_);
    auto* checks = new QHBoxLayout;
    cbMonitorar = new QCheckBox(QStringLiteral("Monitorar"), hiddenControls_);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    cbReiniciaThread =
        new QCheckBox(QStringLiteral("Reiniciar Processo Automaticamente"), hiddenControls_);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    auto* f10 = new QLabel(QStringLiteral("<b>F10</b> - Parar Automação Asuan"), hiddenControls_);
    f10->setObjectName(QStringLiteral("lbF10"));
    checks->addWidget(cbMonitorar);
    checks->addWidget(cbReiniciaThread);
    checks->addStretch(1);
    checks->addWidget(f10);
    hiddenLayout->addLayout(checks);
    mmMonitorar = new QPlainTextEdit(hiddenControls_);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    // The memo's block limit matches the log's default line limit. syncMemo appends only new lines
    // and relies on the memo dropping its own oldest ones.
    mmMonitorar->setMaximumBlockCount(equipment::MonitoringLog::kDefaultMaxLines);
    hiddenLayout->addWidget(mmMonitorar);
    hiddenControls_->hide();
    root->addWidget(hiddenControls_);

    // Not started here; its timeout drives TimerThreadTimer.
    timerThread_ = new QTimer(this);
    timerThread_->setObjectName(QStringLiteral("TimerThread"));
    restartTimer_ = new QTimer(this);
    // Single shot: each restart has to be started again explicitly.
    restartTimer_->setSingleShot(true);

    // Created after every named widget exists. It filters the window's Show and Resize events and
    // calls apply, which looks those widgets up by name.
    sizing_ = new WindowSizing(this, ScreenScale::zoomFromEnvironment());

    setPanelColour(kGrey);
    pnInicio->setEnabled(false);
    // Called by hand because the initial text was set before textChanged was connected below, so
    // the start colour is applied only through this call.
    edtprogressoChange(edtprogresso->text());

    // Event handlers, each behind the application's error handler.
    connect(btnInicio, &QPushButton::clicked, this,
            module::guarded([this](auto&&...) { btnInicioClick(); }));
    connect(btnatualizar, &QToolButton::clicked, this,
            module::guarded([this](auto&&...) { btnatualizarClick(); }));
    connect(btnTabelaErros, &QToolButton::clicked, this,
            module::guarded([this](auto&&...) { btnTabelaErrosClick(); }));
    connect(cbMonitorar, &QCheckBox::clicked, this,
            module::guarded([this](auto&&...) { cbMonitorarClick(); }));
    connect(cbReiniciaThread, &QCheckBox::toggled, this,
            module::guarded([this](bool on) { flags_.setCbReiniciaThreadChecked(on); }));
    connect(edtprogresso, &QLineEdit::textChanged, this,
            module::guarded([this](const QString& t) { edtprogressoChange(t); }));
    // activated fires only on a choice the user makes; currentIndexChanged, below, fires on any
    // change, including ones made in code.
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            module::guarded([this](int row) { chooseLine(row); }));
    // Closing the list and leaving it re-check the header.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            module::guarded([this](int) { HabilitaBotaoInicio(); }));
    // The grid follows the date once it is chosen (not at every digit typed).
    cxDateEdit1->setKeyboardTracking(false);
    // The date always re-checks the header. The grid is reread only while shown_ is true and
    // showing_ is false, so setting a date before or during showing reads nothing.
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, module::guarded([this](const QDate&) {
                HabilitaBotaoInicio();
                if (shown_ && !showing_) btnatualizarClick();
            }));
    // showEventMessage ignores rows outside the model, then reads that row's facts from the
    // database into a dialog.
    connect(cxGrid1, &QTableView::doubleClicked, this,
            module::guarded([this](const QModelIndex& index) { showEventMessage(index.row()); }));
    // A second copy of the selected row's box (the button), or of the row
    // pressed on (its context menu).
    connect(btnSegundaVia, &QPushButton::clicked, this, module::guarded([this](auto&&...) {
                const QModelIndex current = cxGrid1->currentIndex();
                // With no current row, -1 makes segundaViaClick open the form without a preset
                // entry lot.
                segundaViaClick(current.isValid() ? current.row() : -1);
            }));
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = cxGrid1->indexAt(at).row();
        // No menu for a click outside the rows (row -1) or on a row with a null id_lote_entrada.
        // The row is captured by value for the action while menu.exec blocks.
        if (row < 0 || mainTable_->value(row, "id_lote_entrada").isNull()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Segunda via"), this,
                       module::guarded([this, row](auto&&...) { segundaViaClick(row); }));
        menu.exec(cxGrid1->viewport()->mapToGlobal(at));
    });
    // Moving the current row reloads the detail strip. After a refresh resets the model, the strip
    // is cleared by the connection below, and runGridRefresh's reselection of the same id fills it
    // again.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            module::guarded([this](auto&&...) { showSelectedEventFacts(); }));
    connect(mainTable_, &QAbstractItemModel::modelReset, pnDetalheEvento, &EventDetailStrip::clear);
    connect(timerThread_, &QTimer::timeout, this,
            module::guarded([this](auto&&...) { TimerThreadTimer(); }));
    connect(restartTimer_, &QTimer::timeout, this, module::guarded([this](auto&&...) {
                // After the restart has been handled, the grid is refreshed only if the line is
                // running again.
                control_->restartDue();
                if (control_->running()) btnatualizarClick();  // the grid follows the line
            }));
}
