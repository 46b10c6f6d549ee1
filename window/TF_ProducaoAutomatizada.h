// The station window (TF_ProducaoAutomatizada): the operator's window on one
// automated packing line. Created by the module's Ex_F_ProducaoAutomatizada on
// the user-interface thread; F_ProducaoAutomatizada designates the newest one.
//
// Owns nothing of the data module; queries run on its Database1.
#pragma once

#include <QDialog>

namespace zenir {
class TDataModule_Library;
}

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(zenir::TDataModule_Library& dataModule, QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

private:
    zenir::TDataModule_Library& dataModule_;
};
