#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::app {

// Runs `work` later on the thread of `context`, after everything posted
// there before it: calls posted from one thread run in the order they were
// posted. The call is dropped if `context` is destroyed first. What `work`
// captures it holds until it has run.
template <class Work>
void postTo(QObject* context, Work&& work) {
    kit::HandedOverCall<std::decay_t<Work>> call(std::forward<Work>(work));
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// Runs `work` later on the main thread; for engine callbacks, which arrive
// on engine threads.
template <class Work>
void postToMainThread(Work&& work) {
    postTo(QCoreApplication::instance(), std::forward<Work>(work));
}

}  // namespace ov::app
