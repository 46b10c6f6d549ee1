// The module's error window (TF_Erro, caption "Mensagem") and its Translate
// operation, the application exception handler installed by DBSync.
//
// Translate shows an ordinary error in the plant's own wording (from
// zenir.pkg_erro.mensagem_erro), keeping the technical text for the operator
// to copy; an accounting inconsistency ("CTB_ONLINE" in the message) is
// recorded, shown in the inconsistency report when there is any, and cleared.
//
// One instance for the module's life, on the user-interface thread.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QMenu;

namespace db {
class Database;
}

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    // `database` is the module's Database1 (alias Data_Base), looked up on use
    // because the data module is created after this window.
    explicit TF_Erro(std::function<db::Database&()> database, QWidget* parent = nullptr);

    // The application exception handler. Raises what the database raises
    // while looking up the wording; the window is then not shown.
    void Translate(QObject* Sender, std::exception_ptr E);

    // The two headed texts "Copiar informações técnicas" puts on the clipboard.
    QString technicalInformation() const;
    void copyTechnicalInformation() const;

    QPlainTextEdit* Memo1 = nullptr;
    QString sMensagemTecnica;
    QPushButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // How the modal windows are shown; tests replace it to answer them.
    std::function<int(QDialog&)> showModal = [](QDialog& d) { return d.exec(); };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // sentence: the Portuguese sentence of a database failure (empty for
    // other errors), shown above the wording when the database has no wording
    // of its own for the message (it returns the message as it is).
    void translateOrdinary(const QString& message, const QString& sentence);
    void translateInconsistency();

    std::function<db::Database&()> database_;
};
