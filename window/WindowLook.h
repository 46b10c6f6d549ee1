// The station window's captions and colours, shared by the files that build
// and drive it. Window's thread.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QString>

namespace window_look {

inline const QString kIniciar = QStringLiteral("Iniciar");
inline const QString kParar = QStringLiteral("Parar");
inline const QString kParado = QStringLiteral("Parado");
inline const QString kAsuan = QStringLiteral("Asuan");

// Panel colours: green, red 204 and medium grey.
inline const QColor kGreen(0, 128, 0);
inline const QColor kRed(204, 0, 0);
inline const QColor kGrey(160, 160, 164);

inline QColor fromRgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A small framed square of one colour (the grid's colour legend).
inline QFrame* swatch(const QString& name, const QColor& colour, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFixedSize(12, 12);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    return f;
}

}  // namespace window_look
