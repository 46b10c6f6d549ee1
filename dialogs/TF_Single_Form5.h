// TF_Single_Form5: base of the module's simple single-screen windows. A white
// tool bar strip (with a line under it) holding the "&Sair" button, a content
// area below it for the derived window, and window-wide key handling that
// sees every key before the focused control does:
//   - Enter: in a grid (QAbstractItemView) the current cell moves to the next
//     column, wrapping to the first after the last; in a multi-line memo
//     (QTextEdit, QPlainTextEdit) the key is left alone; elsewhere it is
//     swallowed and the focus moves to the next control;
//   - Esc, "&Sair": close the window.
//
// User-interface thread only. Derived windows add their tool buttons with
// addToolButton() and their controls to contentLayout(); Qt parents own all.
#pragma once

#include <QDialog>

class QAction;
class QIcon;
class QToolBar;
class QVBoxLayout;

class TF_Single_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolBar* toolBar() const { return toolBar_; }
    QAction* actionSair() const { return sair_; }
    QVBoxLayout* contentLayout() const { return content_; }

    // Adds a tool button (text, hint, icon) before "&Sair"; returns its action.
    QAction* addToolButton(const QString& text, const QString& hint, const QIcon& icon = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QWidget* target, int key);

    QToolBar* toolBar_;
    QAction* sair_;
    QVBoxLayout* content_;
};
