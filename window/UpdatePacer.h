// UpdatePacer: spaces out a view update that is asked for far more often than
// anyone can look at it (the grid, the log memo and the last label's picture
// after every box of a fast line). A request runs at once when the last run is
// at least `spacing` old; otherwise one run is set for when the spacing has
// passed, and every request until then is covered by it. A slow line thus
// sees every box at once, a fast one an update every `spacing`.
//
// A plain value of one thread; the caller owns the timer (PacedCall below
// for a window).
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class UpdatePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit UpdatePacer(std::chrono::milliseconds spacing) : spacing_(spacing) {}

    // What to do with a request made at `now`: run now (zero), set a run
    // after the returned delay, or nothing (nullopt: a run is already set).
    std::optional<std::chrono::milliseconds> request(Clock::time_point now) {
        if (armed_) return std::nullopt;
        if (!ran_ || now - *ran_ >= spacing_) return std::chrono::milliseconds(0);
        armed_ = true;
        return std::chrono::ceil<std::chrono::milliseconds>(*ran_ + spacing_ - now);
    }
    // The update ran at `now` (at once, or as the run that was set).
    void ran(Clock::time_point now) {
        armed_ = false;
        ran_ = now;
    }

private:
    std::chrono::milliseconds spacing_;
    std::optional<Clock::time_point> ran_;
    bool armed_ = false;
};

// An update paced by an UpdatePacer on the thread of `parent`.
class PacedCall {
public:
    PacedCall(const PacedCall&) = delete;
    PacedCall& operator=(const PacedCall&) = delete;
    PacedCall(QObject* parent, std::chrono::milliseconds spacing, std::function<void()> update)
        : pacer_(spacing), update_(std::move(update)) {
        timer_ = new QTimer(parent);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, parent, [this] { run(); });
    }
    void request() {
        const auto delay = pacer_.request(UpdatePacer::Clock::now());
        if (!delay) return;
        if (delay->count() == 0)
            run();
        else
            timer_->start(*delay);
    }

private:
    void run() {
        pacer_.ran(UpdatePacer::Clock::now());
        update_();
    }
    UpdatePacer pacer_;
    std::function<void()> update_;
    QTimer* timer_;
};
