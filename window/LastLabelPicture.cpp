/*
 * A small clickable picture of the newest label printed for the window's line, redrawn from the
 * label's ZPL. Each print notice from LastPrintedLabels queues one call on the widget's thread.
 * That call asks a PacedCall, which runs refresh() at most every 500 ms. refresh() renders the
 * label only when its sequence differs from the one already shown. Clicking the picture opens a
 * modal dialog with the label at full size, or scaled down to fit the screen.
 */
#include "window/LastLabelPicture.h"

#include "labels/LastPrintedLabels.h"
#include "labels/preview/ZplRenderer.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QSize kSmall(180, 120);

}  // namespace

LastLabelPicture::LastLabelPicture(std::function<std::int64_t()> line, QWidget* parent)
    : QLabel(parent), line_(std::move(line)) {
    setObjectName(QStringLiteral("imgUltimaEtiqueta"));
    setFixedSize(kSmall);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("Nenhuma etiqueta impressa"));
    setWordWrap(true);
    // Drawing a label takes milliseconds: on a fast line the picture follows
    // the newest label twice a second.
    paced_ =
        std::make_unique<PacedCall>(this, std::chrono::milliseconds(500), [this] { refresh(); });
    subscription_ =
        labels::LastPrintedLabels::process().subscribe([this](const labels::PrintedLabel&) {
            // exchange() returns the previous value, so further notices queue nothing while one
            // call is still waiting. The queued call clears the flag before it asks for a refresh.
            if (!pending_.exchange(true))
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        pending_ = false;
                        paced_->request();
                    },
                    Qt::QueuedConnection);
        });
    // Shows the label already printed, if any, without waiting for the next notice.
    refresh();
}

LastLabelPicture::~LastLabelPicture() {
    // Stops notices from reaching this widget once it is destroyed.
    labels::LastPrintedLabels::process().unsubscribe(subscription_);
}

void LastLabelPicture::refresh() {
    const auto label = labels::LastPrintedLabels::process().last(line_());
    // When no label has been printed, shown_ is reset to 0 and the picture and tool tip are
    // cleared.
    if (!label) {
        shown_ = 0;
        picture_ = QImage();
        setPixmap(QPixmap());
        setText(QStringLiteral("Nenhuma etiqueta impressa"));
        setToolTip(QString());
        return;
    }
    // For the same label nothing is redrawn, so repeated refreshes cost only the lookup.
    if (label->sequence == shown_) return;
    shown_ = label->sequence;
    numeroCaixa_ = label->numeroCaixa;
    const labels::preview::ZplPictures drawn =
        labels::preview::ZplRenderer(label->dpi ? label->dpi : 203).render(label->zpl);
    // The renderer may return several pictures, and the last one is the one shown.
    picture_ = drawn.labels.empty() ? QImage() : drawn.labels.back();
    if (picture_.isNull()) {
        setPixmap(QPixmap());
        setText(QStringLiteral("Etiqueta da caixa %1 sem imagem").arg(numeroCaixa_));
    } else {
        // Scaled to 176x116, which is 4 px under the frame's size, keeping the aspect ratio.
        setPixmap(QPixmap::fromImage(
            picture_.scaled(kSmall - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    setToolTip(
        QStringLiteral("Última etiqueta impressa: caixa %1").arg(numeroCaixa_) +
        (drawn.warnings.isEmpty() ? QString() : QStringLiteral("\n") + drawn.warnings.join(u'\n')));
}

void LastLabelPicture::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (picture_.isNull() || event->button() != Qt::LeftButton) return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Última etiqueta impressa - caixa %1").arg(numeroCaixa_));
    auto* layout = new QVBoxLayout(&dialog);
    auto* scroll = new QScrollArea(&dialog);
    auto* full = new QLabel(scroll);
    // Full size, or the screen's size when the label is larger (600 dpi).
    const QSize room = screen() ? screen()->availableSize() * 0.85 : QSize(1200, 900);
    const QImage shown = picture_.width() > room.width() || picture_.height() > room.height()
                             ? picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : picture_;
    full->setPixmap(QPixmap::fromImage(shown));
    scroll->setWidget(full);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll);
    // The 40 px added on each side leave room for the layout and scroll area margins, so a label
    // that fits needs no scroll bars.
    dialog.resize(shown.size().boundedTo(room) + QSize(40, 40));
    dialog.exec();
}
