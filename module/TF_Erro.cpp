#include "module/TF_Erro.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "support/ExceptionHandler.h"
#include "support/FailureText.h"
#include "database/Query.h"
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <memory>

namespace {

const QColor kNavy(0, 0, 128);

const char kGravaInconsistencia[] =
    "BEGIN\n"
    "  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;\n"
    "END;";
const char kZeraInconsistencia[] =
    "BEGIN\n"
    "  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;\n"
    "  DELETE ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO;\n"
    "END;";

void runBlock(db::Database& database, const char* block) {
    db::Query q(database);
    q.setSql(QString::fromUtf8(block));
    q.ExecSQL();
}

// The Portuguese sentence of a database failure; empty for any other error.
QString databaseSentence(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const db::DatabaseError& e) {
        return describeFailure(e).sentence;
    } catch (...) {
        return {};
    }
}

}  // namespace

TF_Erro::TF_Erro(std::function<db::Database&()> database, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), database_(std::move(database)) {
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);  // Image2: the message icon
    icon->setObjectName(QStringLiteral("Image2"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    icon->setGeometry(40, 50, 64, 64);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setGeometry(150, 30, 305, 90);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, kNavy);
    memoPal.setColor(QPalette::Base, Qt::transparent);
    Memo1->setPalette(memoPal);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo1->installEventFilter(this);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setGeometry(355, 150, 100, 25);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette buttonPal = SpeedButton1->palette();
    buttonPal.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(buttonPal);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"), this,
                          [this] { copyTechnicalInformation(); });
    QAction* close = PopupMenu1->addAction(QStringLiteral("Fechar"), this, &QDialog::accept);
    close->setShortcut(QKeySequence(Qt::Key_Return));
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TF_Erro::paintEvent(QPaintEvent* event) {
    // Image1: the background of the whole window.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(225, 232, 245));
    p.fillRect(rect(), g);
    p.setPen(QColor(160, 170, 200));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QDialog::paintEvent(event);
}

bool TF_Erro::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TF_Erro::technicalInformation() const {
    return QStringList{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(),
                       QString(), QStringLiteral("****** Mensagem Técnica ******"),
                       sMensagemTecnica}
        .join(u'\n');
}

void TF_Erro::copyTechnicalInformation() const {
    QGuiApplication::clipboard()->setText(technicalInformation());
}

void TF_Erro::Translate(QObject*, std::exception_ptr E) {
    const QString message = module::exceptionText(E);
    if (!message.contains(QLatin1String("CTB_ONLINE")))
        translateOrdinary(message, databaseSentence(E));
    else
        translateInconsistency();
}

void TF_Erro::translateOrdinary(const QString& message, const QString& sentence) {
    sMensagemTecnica = message;
    db::Query q(database_());
    q.setSql(QStringLiteral("select zenir.pkg_erro.mensagem_erro(:1) mensagem from dual"));
    q.ParamByName(QStringLiteral("1")).setText(message);
    q.Open();
    const QString wording = q.FieldByName(QStringLiteral("mensagem")).AsString();
    // A database failure the plant has no wording for is told in Portuguese
    // first, its technical text below.
    if (!sentence.isEmpty() && wording.trimmed() == message.trimmed())
        Memo1->setPlainText(sentence + QStringLiteral("\n\n") + wording);
    else
        Memo1->setPlainText(wording);
    showModal(*this);
}

void TF_Erro::translateInconsistency() {
    db::Database& database = database_();
    runBlock(database, kGravaInconsistencia);
    try {
        auto report = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(database);
        report->AbreInconsistencias();
        if (report->RecordCount() > 0) showModal(*report);
    } catch (...) {
        // The report window is already released; the inconsistencies are
        // cleared before the error goes on.
        runBlock(database, kZeraInconsistencia);
        throw;
    }
    runBlock(database, kZeraInconsistencia);
}
