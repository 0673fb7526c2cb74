// Small tools for the application's asynchronous results (QFuture), used
// without nested event loops and without Qt's context-bound continuations,
// whose behaviour when the context goes away differs between Qt versions.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <memory>
#include <utility>

namespace futuro {

// Runs `hecho(f)` on `contexto`'s thread once `f` has finished (queued, also
// when it finished already). Nothing runs when `contexto` is destroyed
// first: the watcher goes with it. `hecho` must not throw.
template <class T, class F>
void alTerminar(QFuture<T> f, QObject* contexto, F&& hecho) {
    auto* vigia = new QFutureWatcher<T>(contexto);
    QObject::connect(vigia, &QFutureWatcherBase::finished, contexto,
                     [vigia, h = std::forward<F>(hecho)]() mutable {
                         vigia->deleteLater();
                         h(vigia->future());
                     });
    vigia->setFuture(std::move(f));
}

// The failure a finished future carries, or null. For a QFuture<void> or to
// test before reading a result.
template <class T>
std::exception_ptr falloDe(QFuture<T> f) {
    try {
        f.waitForFinished();  // rethrows a stored exception
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A promise that can be captured by copy in callbacks.
template <class T>
std::shared_ptr<QPromise<T>> promesa() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

template <class T>
void fallar(QPromise<T>& p, std::exception_ptr e) {
    p.setException(std::move(e));
    p.finish();
}

template <class T>
QFuture<T> fallido(std::exception_ptr e) {
    QPromise<T> p;
    p.start();
    p.setException(std::move(e));
    p.finish();
    return p.future();
}

}  // namespace futuro
