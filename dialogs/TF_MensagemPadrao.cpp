#include "dialogs/TF_MensagemPadrao.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent), arquivoSomErro_(qEnvironmentVariable(kErrorSoundVariable)) {
    setWindowTitle(QStringLiteral("Mensagem"));
    // Dialog border without title-bar buttons, above every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    setFixedSize(710, 295);

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblMsg_ = new QLabel(panel);
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    lblMsg_->setAlignment(Qt::AlignCenter);
    lblMsg_->setWordWrap(true);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    lblMsg_->setFont(font);
    QPalette palette = lblMsg_->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    lblMsg_->setPalette(palette);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(lblMsg_);

    btnSim_ = new QPushButton(QStringLiteral("&Sim"), this);
    btnOk_ = new QPushButton(QStringLiteral("Ok"), this);
    btnNao_ = new QPushButton(QStringLiteral("&Não"), this);
    btnOk_->setDefault(true);
    connect(btnSim_, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(btnOk_, &QPushButton::clicked, this, [this] { done(QMessageBox::Ok); });
    connect(btnNao_, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSim_);
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnNao_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    PlayerErro_ = new QSoundEffect(this);
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (disparaSomErro_) tocaSomErro();
    QCoreApplication::processEvents();
}

void TF_MensagemPadrao::tocaSomErro() {
    if (!arquivoSomErro_.isEmpty() && QFileInfo(arquivoSomErro_).isFile()) {
        // QSoundEffect reports failures through its status only: a file it
        // cannot play stays silent, which is the wanted "errors ignored".
        PlayerErro_->setSource(QUrl::fromLocalFile(arquivoSomErro_));
        PlayerErro_->play();
        ultimoSomErro_ = SomErro::Arquivo;
    } else {
        QApplication::beep();
        ultimoSomErro_ = SomErro::Beep;
        emit beeped();
    }
}

int ExibeMensagemPadrao(const QString& message, int fontSize, bool playErrorSound) {
    TF_MensagemPadrao window;  // released when it goes out of scope, also on error
    QFont font = window.lblMsg()->font();
    font.setPointSize(fontSize);
    window.lblMsg()->setFont(font);
    window.lblMsg()->setText(message.trimmed());
    window.setDisparaSomErro(playErrorSound);
    window.btnSim()->hide();
    window.btnNao()->hide();
    window.btnOk()->show();
    return window.exec();
}

int ExibeMensagemPadraoSincronizada(const QString& message, int fontSize, bool playErrorSound) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        throw std::logic_error("ExibeMensagemPadraoSincronizada: no application object for \"" +
                               message.toStdString() + "\"");
    }
    if (QThread::currentThread() == app->thread()) {
        return ExibeMensagemPadrao(message, fontSize, playErrorSound);
    }
    int result = 0;
    QMetaObject::invokeMethod(
        app, [&] { result = ExibeMensagemPadrao(message, fontSize, playErrorSound); },
        Qt::BlockingQueuedConnection);
    return result;
}
