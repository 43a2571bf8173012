#pragma once

#include <QLabel>
#include <QPushButton>

#include <memory>

#include "app/session_window/file_status_area.hpp"
#include "app/session_window/session_window.hpp"
#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {

// A session window over a session of the viewer rig (a fake engine by
// default). The window goes before the session.
class WindowRig : public SessionRig {
protected:
    void TearDown() override {
        window.reset();
        SessionRig::TearDown();
    }

    SessionWindow& openWindow() {
        window = std::make_unique<SessionWindow>(*session, rows());
        window->show();
        settle();
        return *window;
    }

    // Rows that name what they show; a progress row keeps its cancel action.
    FileStatusRows rows() {
        FileStatusRows made;
        made.progress = [this](const FileTransfer& transfer, TransferDirection direction,
                               std::function<void()> cancel) -> QWidget* {
            cancelRow = std::move(cancel);
            const QString kind = direction == TransferDirection::upload ? QStringLiteral("subiendo")
                                                                        : QStringLiteral("bajando");
            auto* row = new QLabel(kind + u' ' + transfer.name);
            row->setObjectName(kind);
            return row;
        };
        made.updateProgress = [](QWidget* row, const FileTransfer& transfer) {
            static_cast<QLabel*>(row)->setText(row->objectName() + u' ' + transfer.name);
        };
        made.downloadNotice = [](const DownloadNotice& notice, ViewerSession&) -> QWidget* {
            return new QLabel(notice.text);
        };
        return made;
    }

    // Lets the window apply what changed.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The texts of the overlay's visible buttons.
    QStringList overlayButtons() const {
        QStringList titles;
        for (const QPushButton* button : window->overlay()->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(window->overlay())) titles.append(button->text());
        }
        return titles;
    }

    void clickOverlay(const QString& title) {
        for (QPushButton* button : window->overlay()->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(window->overlay()) && button->text() == title) {
                button->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // The engine reports that the established connection broke.
    void loseConnection() {
        engine().lost = true;
        report([](bindings::ViewerDelegate& engine) { engine.onClosed("se perdió la conexión"); });
        settle();
    }

    std::unique_ptr<SessionWindow> window;
    std::function<void()> cancelRow;
};

}  // namespace ov::app::testing
