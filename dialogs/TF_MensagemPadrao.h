// TF_MensagemPadrao: the standard message window (red bold text in a sunken
// panel, buttons "&Sim", "Ok", "&Não", optional error sound), and
// ExibeMensagemPadrao, which shows a message in it with the OK button only.
//
// Threads: the window and ExibeMensagemPadrao belong to the user-interface
// thread. Worker threads (the label threads) call
// ExibeMensagemPadraoSincronizada, which runs ExibeMensagemPadrao on the
// user-interface thread and waits until the operator has closed it.
//
// Error sound: the WAV file named by the environment variable
// STATION_ERROR_SOUND (a deployment setting, read when the window is
// created; setArquivoSomErro() overrides it). When the window is shown with
// DisparaSomErro set, the file is played if it exists, otherwise the system
// beep sounds (QApplication::beep()); playback errors are ignored.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QSoundEffect;

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    // Environment variable holding the error sound's WAV file path.
    static constexpr const char* kErrorSoundVariable = "STATION_ERROR_SOUND";

    // How the error sound was given the last time the window was shown.
    enum class SomErro { Nenhum, Arquivo, Beep };

    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QLabel* lblMsg() const { return lblMsg_; }
    QPushButton* btnSim() const { return btnSim_; }
    QPushButton* btnOk() const { return btnOk_; }
    QPushButton* btnNao() const { return btnNao_; }

    bool DisparaSomErro() const { return disparaSomErro_; }
    void setDisparaSomErro(bool on) { disparaSomErro_ = on; }

    // The media player's file: the error sound's WAV path.
    QString ArquivoSomErro() const { return arquivoSomErro_; }
    void setArquivoSomErro(const QString& path) { arquivoSomErro_ = path; }

    SomErro ultimoSomErro() const { return ultimoSomErro_; }

signals:
    // Emitted with the system beep given in place of a missing sound file.
    void beeped();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tocaSomErro();

    QLabel* lblMsg_;
    QPushButton* btnSim_;
    QPushButton* btnOk_;
    QPushButton* btnNao_;
    QSoundEffect* PlayerErro_;  // hidden player; child of the window
    QString arquivoSomErro_;
    bool disparaSomErro_ = false;
    SomErro ultimoSomErro_ = SomErro::Nenhum;
};

// Shows message (trimmed) in a new TF_MensagemPadrao, label font fontSize
// points, OK button only, modally; plays the error sound first when
// playErrorSound. Returns the window's result (QMessageBox::Ok when closed by
// OK). User-interface thread only.
int ExibeMensagemPadrao(const QString& message, int fontSize, bool playErrorSound);

// ExibeMensagemPadrao from any thread: on the user-interface thread it is
// called directly; on another thread it is run on the user-interface thread
// and the caller waits for it (the user-interface thread must be running its
// event loop and must not be waiting for the caller).
int ExibeMensagemPadraoSincronizada(const QString& message, int fontSize, bool playErrorSound);
