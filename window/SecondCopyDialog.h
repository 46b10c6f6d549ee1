// The "Segunda via" dialog: the box (its number typed, or the grid row's box
// already filled in), the motive as one large button each, the box found or
// what stops the copy, and "Imprimir" / "Cancelar". Touch-sized: every target
// is at least 48 px high. A number edited after its look-up prints nothing
// until it is looked up again. The rules are SecondCopyForm's; the dialog prints
// nothing: after exec() returned Accepted, the form's label() is the copy.
//
// Window's thread. Lookups that fail reach the application's error window.
#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class SecondCopyForm;

class SecondCopyDialog : public QDialog {
    Q_OBJECT
public:
    // REQUIRES: form.load() has run. The form must outlive the dialog.
    SecondCopyDialog(SecondCopyForm& form, QWidget* parent = nullptr);

    // Looks the typed box number up (what "Buscar" and Enter do).
    void lookUp();

private:
    void showState();

    SecondCopyForm& form_;
    QLineEdit* edtNumeroCaixa_ = nullptr;
    QLabel* lblCaixa_ = nullptr;
    QLabel* lblProblema_ = nullptr;
    QButtonGroup* motives_ = nullptr;
    QPushButton* btnImprimir_ = nullptr;
};
