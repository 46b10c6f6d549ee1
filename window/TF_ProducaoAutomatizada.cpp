#include "TF_ProducaoAutomatizada.h"

#include "DataModule.h"

#include <QLabel>
#include <QVBoxLayout>

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(zenir::TDataModule_Library& dataModule, QWidget* parent)
    : QDialog(parent), dataModule_(dataModule) {
    setWindowTitle(QStringLiteral("Produção Automática"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1024, 640);
    auto* layout = new QVBoxLayout(this);
    auto* progress = new QLabel(QStringLiteral("Parado"), this);
    progress->setObjectName(QStringLiteral("edtprogresso"));
    QFont f = progress->font();
    f.setPixelSize(32);
    progress->setFont(f);
    layout->addWidget(progress);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() = default;
