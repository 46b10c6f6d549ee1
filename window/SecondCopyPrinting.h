// The second copies a station window prints: each runs as a label job (the
// label thread's second-copy path) on the window's session, its messages in
// the window's standard message window, and the window's grid refreshed once
// the copy is out so that the row's copy count shows it.
//
// Window's thread. Destroying it cancels the copies still running and waits
// for them, so it must go before what their links reach (the window's log and
// message boxes).
#pragma once

#include "labels/TEtiqueta.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <functional>
#include <memory>
#include <vector>

class SecondCopyPrinting {
public:
    SecondCopyPrinting() = default;
    ~SecondCopyPrinting();
    SecondCopyPrinting(const SecondCopyPrinting&) = delete;
    SecondCopyPrinting& operator=(const SecondCopyPrinting&) = delete;

    // Starts the copy `etq` with `link`; `refreshGrid` runs on link.janela's
    // thread after the label (printed or not). Returns the job. Throws what
    // TGeraEtiquetaTesteira::CriarEtq throws (nothing then runs).
    std::shared_ptr<labels::TGeraEtiquetaTesteira> print(labels::TEtiqueta etq,
                                                         labels::LabelThreadLink link,
                                                         std::function<void()> refreshGrid);

private:
    std::vector<std::shared_ptr<labels::TGeraEtiquetaTesteira>> jobs_;
};
