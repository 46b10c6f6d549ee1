// Runs build/bin/plc-peer for a test or a benchmark: starts it, waits for "listening on N",
// collects what it prints, and can pause, kill and restart it (on the same
// port). Used from the caller's main thread; a reader thread collects output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace peers {

class PlcPeer {
public:
    // The peer's node modules are installed (the fixture may have given up).
    static bool installed() {
        return ::access(STATION_PLC_PEER_DIR "/node_modules/node-opcua/package.json", R_OK) == 0;
    }

    explicit PlcPeer(std::vector<std::string> args) : args_(std::move(args)) { start(0); }
    ~PlcPeer() { kill(); }
    PlcPeer(const PlcPeer&) = delete;
    PlcPeer& operator=(const PlcPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }

    // Kills the peer at once (SIGKILL): its clients see the connection drop.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
    }
    // Starts it again on the port it had (with other arguments when given).
    void restart() {
        kill();
        start(port_);
    }
    void restart(std::vector<std::string> args) {
        kill();
        args_ = std::move(args);
        start(port_);
    }
    void pause() { ::kill(pid_, SIGSTOP); }
    void resume() { ::kill(pid_, SIGCONT); }

    // Waits until the output contains `text`; false after `timeout`.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return output_.find(text, consumed_) != std::string::npos || ended_;
        }) && output_.find(text, consumed_) != std::string::npos;
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // What the current run printed so far.
    std::string outputOfThisRun() {
        std::lock_guard lock(mutex_);
        return output_.substr(consumed_);
    }

private:
    void start(std::uint16_t port) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {STATION_BIN_DIR "/plc-peer", "--port",
                                         std::to_string(port)};
        args.insert(args.end(), args_.begin(), args_.end());
        {
            std::lock_guard lock(mutex_);
            consumed_ = output_.size();
            ended_ = false;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        reader_ = std::thread([this, fd = out[0]] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
            ::close(fd);
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
        // The first start of node-opcua makes its certificate: allow for a slow machine.
        if (!waitFor("listening on", std::chrono::seconds(180)))
            throw std::runtime_error("plc-peer did not start: " + output());
        std::smatch m;
        const std::string text = output().substr(consumed_);
        if (!std::regex_search(text, m, std::regex("listening on (\\d+)")))
            throw std::runtime_error("plc-peer printed no port: " + text);
        port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
    }

    std::vector<std::string> args_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::thread reader_;
    std::mutex mutex_;  // guards the three below
    std::condition_variable changed_;
    std::string output_;
    std::size_t consumed_ = 0;  // output of earlier runs, not searched
    bool ended_ = false;
};

}  // namespace peers
