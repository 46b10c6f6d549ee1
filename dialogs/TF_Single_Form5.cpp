#include "dialogs/TF_Single_Form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QIcon>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("BarraFerramentas"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setStyleSheet(
        QStringLiteral("QToolBar#BarraFerramentas { background: white; border: none;"
                       " border-bottom: 1px solid gray; }"));
    sair_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                QStringLiteral("&Sair"), this, &QDialog::reject);
    sair_->setToolTip(QStringLiteral("Fechar a tela"));

    content_ = new QVBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addLayout(content_, 1);

    // Key preview: the window sees every key of its controls first.
    qApp->installEventFilter(this);
}

TF_Single_Form5::~TF_Single_Form5() {
    qApp->removeEventFilter(this);
}

QAction* TF_Single_Form5::addToolButton(const QString& text, const QString& hint,
                                        const QIcon& icon) {
    auto* action = new QAction(icon, text, this);
    action->setToolTip(hint);
    toolBar_->insertAction(sair_, action);
    return action;
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        // A key travels up the parent chain; act once, where it starts.
        const bool start = target == QApplication::focusWidget() ||
                           (target == this && !QApplication::focusWidget());
        if (start && target->window() == this &&
            handleKey(target, static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TF_Single_Form5::handleKey(QWidget* target, int key) {
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;

    if (qobject_cast<QTextEdit*>(target) || qobject_cast<QPlainTextEdit*>(target)) return false;
    // The grid's viewport or the grid itself may hold the focus.
    QAbstractItemView* grid = qobject_cast<QAbstractItemView*>(target);
    if (!grid && target->parentWidget()) {
        grid = qobject_cast<QAbstractItemView*>(target->parentWidget());
    }
    if (grid) {
        const QModelIndex current = grid->currentIndex();
        if (current.isValid() && grid->model()) {
            const int columns = grid->model()->columnCount(current.parent());
            const int next = columns > 0 ? (current.column() + 1) % columns : 0;
            grid->setCurrentIndex(current.siblingAtColumn(next));
        }
        return true;
    }
    focusNextChild();
    return true;
}
