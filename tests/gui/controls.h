#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ioerror.h"

// What the window tests share: a control by its name, drags of files, the system's words.

// The named control of a window; a test failure where there is none.
template <typename T = QWidget>
T* child(QWidget& w, const char* name) {
    auto* c = w.findChild<T*>(QString::fromLatin1(name));
    if (c == nullptr) {
        ADD_FAILURE() << "no control " << name;
    }
    return c;
}

// A drag of these addresses, as a file manager carries it.
inline QMimeData* urls(const QList<QUrl>& list) {
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

// Sends a drag over the window and, when it is accepted, the drop; true when accepted.
inline bool drag(QWidget& w, QMimeData* data) {
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    const bool accepted = enter.isAccepted();
    if (accepted) {
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
        QCoreApplication::processEvents();
    }
    delete data;
    return accepted;
}

// The system's cause of a failing core step, as the system words it (on Windows its own
// message: "Path not found." for a missing folder, "File not found." for a missing file),
// which the windows carry over whole in every language.
inline std::string systemCauseOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::IoError& e) {
        return e.cause();
    }
    ADD_FAILURE() << "the step did not fail";
    return {};
}
