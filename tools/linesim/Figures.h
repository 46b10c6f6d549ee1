// line-sim's figures: percentiles of the time per box and the progress bar.
// Main thread only.
#pragma once

#include <QString>

#include <string>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace linesim {

// p-th percentile (0..100) of the values, nearest rank; 0 for none.
inline double percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return static_cast<double>(values[std::clamp<size_t>(rank, 1, values.size()) - 1]);
}

// "p50 6.10 ms  p95 ...  max ..." of nanosecond values.
inline QString timeFigures(const std::vector<std::int64_t>& ns) {
    if (ns.empty()) return QStringLiteral("(no box)");
    auto ms = [&](double p) { return QString::number(percentile(ns, p) / 1e6, 'f', 2); };
    return QStringLiteral("p50 %1 ms  p95 %2 ms  p99 %3 ms  max %4 ms  (%5 boxes)")
        .arg(ms(50), ms(95), ms(99), ms(100))
        .arg(ns.size());
}

// A one-line bar on stderr, redrawn at most every 200 ms.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    void update(int done, int total, double perSecond, bool force = false) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        constexpr int width = 40;
        const int filled = total > 0 ? done * width / total : width;
        std::fprintf(stderr, "\r[%s%s] %d/%d boxes  %.1f boxes/s ",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total,
                     perSecond);
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_) std::fprintf(stderr, "\n");
    }

private:
    bool enabled_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace linesim
