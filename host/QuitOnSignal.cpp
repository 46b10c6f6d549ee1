/*
 * Turns SIGINT and SIGTERM into a main-thread call through a socket pair. The handler writes the
 * signal number as one byte to one end; a QSocketNotifier on the other end reads it in the event
 * loop and calls quit_.
 */
#include "host/QuitOnSignal.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

// File-scope, because the handler can reach no object; both are -1 while no instance exists.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // write may be called from a signal handler; a failed write is ignored and loses only that one
    // signal.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

QuitOnSignal::QuitOnSignal(std::function<void()> quit) : quit_(std::move(quit)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        throw std::runtime_error("socketpair for the quit signals failed");
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(signalPipe[1], &byte, 1) != 1) return;
        // Later signals are still read off the socket but dropped, so quit_ runs once.
        if (received_ != 0) return;
        std::fprintf(stderr, "station-host: sinal %d recebido; encerrando\n", byte);
        received_ = byte;
        quit_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the signal interrupted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Default handlers come back before the sockets close, so no later signal writes to a closed
// descriptor.
QuitOnSignal::~QuitOnSignal() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace host
