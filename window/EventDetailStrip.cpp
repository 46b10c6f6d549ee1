/*
 * Shows a selected event's facts as wrapping rich text in one label, and keeps a plain-text copy
 * of what is shown for text(). Each of showFacts, showText and clear replaces both together.
 */
#include "window/EventDetailStrip.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kNoSelection =
    QStringLiteral("Selecione um evento na grade para ver a leitura, os pesos e os limites.");

}  // namespace

EventDetailStrip::EventDetailStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnDetalheEvento"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lblDetalheEvento"));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::RichText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label_);
    // The label must exist before clear() writes to it; the strip starts with the hint on how to
    // select a row.
    clear();
}

// Labels and texts are escaped, so a reading holding < or & shows literally; only the spans added
// here are markup.
QString EventDetailStrip::html(const std::vector<EventFact>& facts, const QString& separator) {
    QStringList parts;
    for (const EventFact& f : facts) {
        // A label never breaks across lines, also not at its hyphen.
        const QString fact =
            QStringLiteral("<span style=\"white-space:nowrap\"><b>%1:</b></span>&nbsp;%2")
                .arg(f.label.toHtmlEscaped(), f.text.toHtmlEscaped());
        parts << (f.refusal ? QStringLiteral("<span style=\"color:#cc0000\">%1</span>").arg(fact)
                            : fact);
    }
    return parts.join(separator);
}

void EventDetailStrip::showFacts(const std::vector<EventFact>& facts) {
    // Facts flow on and wrap; wide blanks keep one apart from the next.
    label_->setText(html(facts, QStringLiteral(" &nbsp; &nbsp; ")));
    plain_ = EventFacts::plainText(facts);
}

void EventDetailStrip::showText(const QString& text) {
    // The label is rich text, so plain text is escaped before it is shown.
    label_->setText(text.toHtmlEscaped());
    plain_ = text;
}

void EventDetailStrip::clear() {
    label_->setText(kNoSelection.toHtmlEscaped());
    plain_ = kNoSelection;
}
