// LinkThread: a thread with an event loop of its own for the line's vendor
// links (the Torfresma server, the Aplipack client). Their messages are read
// and their replies sent there, so a box never waits for the window's thread
// (a grid refresh, a repaint, a message box).
//
// A link is set up on the window's thread (its set-up may show message
// boxes) and then adopted: moved, with its children, to this thread.
// From then on it is used only through post() and call(), and released
// (closed and deleted) here. QPointers to an adopted object stay valid to
// test inside work run here.
//
// Threads: adopt() from the thread the object lives on; post() from any
// thread; call() from any thread but this one (it waits for the work).
// Ownership: the station window owns the thread for its whole life; the
// thread must outlive every object adopted (the device set-up releases its
// links when it closes them, at the latest when it is destroyed).
#pragma once

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace equipment {

class LinkThread {
public:
    LinkThread();
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    // Moves `object` (parentless, living on the calling thread) and its
    // children to this thread.
    void adopt(QObject* object);
    // Runs `work` on this thread, later, in the order posted.
    void post(std::function<void()> work);
    // Runs `work` on this thread and returns when it has run (at once when
    // called on this thread).
    void call(const std::function<void()>& work);
    QThread* thread() const { return thread_.get(); }

private:
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;  // lives on thread_: the receiver of posted work
};

}  // namespace equipment
