#include "window/SecondCopyPrinting.h"

#include <algorithm>

namespace {

// The label thread refreshes its caller's views after each label, on the
// window's thread: the copy's view is the event grid.
class GridAfterCopy : public labels::LabelCallerViews {
public:
    explicit GridAfterCopy(std::function<void()> refreshGrid)
        : refreshGrid_(std::move(refreshGrid)) {}
    void atualizarResumo() override {
        if (refreshGrid_) refreshGrid_();
    }

private:
    const std::function<void()> refreshGrid_;
};

}  // namespace

SecondCopyPrinting::~SecondCopyPrinting() {
    for (const auto& job : jobs_) job->cancel();
    for (const auto& job : jobs_) job->waitUntilFinished();
}

std::shared_ptr<labels::TGeraEtiquetaTesteira> SecondCopyPrinting::print(
    labels::TEtiqueta etq, labels::LabelThreadLink link, std::function<void()> refreshGrid) {
    std::erase_if(jobs_, [](const auto& job) { return job->processoTerminado(); });
    etq.views = std::make_shared<GridAfterCopy>(std::move(refreshGrid));
    auto job = labels::TGeraEtiquetaTesteira::CriarEtq(etq, false, std::move(link));
    jobs_.push_back(job);
    return job;
}
