#pragma once

#include <QCoreApplication>
#include <QTextDocument>

#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {

// What the fake engine's host offers when the session connects.
struct HostOffers {
    bool browse = false;
    bool audio = false;
    bool resize = false;
    std::vector<bindings::Resolution> sizes;
};

// A host that shares its files, its sound, or both.
inline HostOffers sharing(bool files, bool sound) {
    HostOffers offers;
    offers.browse = files;
    offers.audio = sound;
    return offers;
}

// A host that takes resolution changes and offers `sizes`.
inline HostOffers resizable(std::vector<bindings::Resolution> sizes) {
    HostOffers offers;
    offers.resize = true;
    offers.sizes = std::move(sizes);
    return offers;
}

// What a tool tip shows a person.
inline QString tipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A viewer session connected through the fake engine, for the widgets
// that show it.
class ToolsRig : public SessionRig {
protected:
    // Connects a session to a host that offers `offers`, and lets the
    // session learn what the host offers.
    void connect(HostOffers offers = {}) {
        prepareViewer = [offers](FakeViewer& viewer) {
            viewer.browsable = offers.browse;
            viewer.rootName = "recepcion";
            viewer.audioAvailable = offers.audio;
            viewer.resizable = offers.resize;
            viewer.offeredSizes = offers.sizes;
        };
        makeSession();
        startConnected();
        advance(ViewerSession::probeInterval);
        advance(ViewerSession::resolutionsPollInterval);
        settle();
    }

    // Lets the widgets redraw what changed.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Reports as the engine and lets the widgets redraw.
    void host(const std::function<void(bindings::ViewerDelegate&)>& call) {
        report(call);
        settle();
    }
};

}  // namespace ov::app::testing
