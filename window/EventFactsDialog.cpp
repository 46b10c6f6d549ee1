/*
 * Builds a modal dialog on the stack that shows the facts as a two-column HTML table, with bold
 * labels and red refusals. It returns once the operator closes it, and the widgets, children of
 * the dialog, go with it.
 */
#include "window/EventFactsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void showEventFactsDialog(QWidget* parent, const std::vector<EventFact>& facts, int fontPx,
                          int touchPx) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgDetalhesEvento"));
    dialog.setWindowTitle(QStringLiteral("Detalhes do evento"));
    QFont font = dialog.font();
    font.setPixelSize(fontPx);
    dialog.setFont(font);
    auto* layout = new QVBoxLayout(&dialog);
    QString rows;
    // Labels and texts are escaped, so a reading holding < or & cannot break the table markup.
    for (const EventFact& f : facts)
        rows += QStringLiteral(
                    "<tr><td style=\"padding-right:12px\"><b>%1</b></td>"
                    "<td%3>%2</td></tr>")
                    .arg(f.label.toHtmlEscaped(), f.text.toHtmlEscaped(),
                         f.refusal ? QStringLiteral(" style=\"color:#cc0000\"") : QString());
    auto* text = new QLabel(QStringLiteral("<table>%1</table>").arg(rows), &dialog);
    text->setObjectName(QStringLiteral("lblDetalhesEvento"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A minimum width of 40 times the font's pixel size keeps long readings from wrapping into a
    // narrow column.
    text->setMinimumWidth(fontPx * 40);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::AcceptRole);
    close->setMinimumHeight(touchPx);
    close->setMinimumWidth(touchPx * 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}
