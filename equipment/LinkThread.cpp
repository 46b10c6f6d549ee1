#include "equipment/LinkThread.h"

#include <QObject>
#include <QThread>

#include <stdexcept>

namespace equipment {

LinkThread::LinkThread() : thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("line links"));
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();
}

LinkThread::~LinkThread() {
    thread_->quit();
    thread_->wait();
    delete context_;  // its thread has ended: no event can reach it any more
}

void LinkThread::adopt(QObject* object) {
    if (!object) return;
    if (object->parent())
        throw std::logic_error("LinkThread::adopt: the object has a parent and cannot move");
    if (object->thread() != QThread::currentThread())
        throw std::logic_error(
            "LinkThread::adopt: called from a thread the object does not live on");
    object->moveToThread(thread_.get());
}

void LinkThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void LinkThread::call(const std::function<void()>& work) {
    if (QThread::currentThread() == thread_.get()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
}

}  // namespace equipment
