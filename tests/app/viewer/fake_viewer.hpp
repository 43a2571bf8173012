/*
 * Takes the engine's place behind bindings::ViewerProtocol, so that a session can be tested
 * without a network or a host. A test fills in the answers, the session's calls read them, and the
 * same calls leave a record in order, repeated ones included, for the test to check. Nothing is
 * reported back from here: a listing, a progress or an end happens when the test calls the
 * delegate. Answers can be changed at any time and apply from the session's next question.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bindings/viewer.hpp"

namespace ov::app::testing {

// An engine viewer that records what the session asks of it and answers
// with what the test set. Main thread only, like the session's calls.
class FakeViewer final : public bindings::ViewerProtocol {
public:
    struct Connection {
        bindings::ServerInfo server;
        std::string token;
        bindings::Bytes hostKey;
    };

    // Answers.
    bool lost = false;
    bool audioAvailable = false;
    bool browsable = false;
    std::optional<std::string> rootName;
    std::optional<bindings::CoreError> connectError;
    bool resizable = false;
    std::vector<bindings::Resolution> offeredSizes;
    // Thrown by download and sendFiles when set.
    std::optional<bindings::CoreError> transferError;

    // What the session did.
    std::optional<Connection> connection;
    bool closed = false;
    int keyframeRequests = 0;
    std::vector<bindings::InputEvent> inputs;
    std::vector<std::string> clipboardTexts;
    std::vector<std::uint32_t> displayRequests;
    std::vector<bool> audioRequests;
    int resolutionQuestions = 0;
    std::vector<bindings::Resolution> resolutionRequests;
    // The paths of each listing asked for; a listing's request id is its position.
    std::vector<std::string> browsed;
    struct Download {
        std::vector<std::string> paths;
        std::string folder;
    };
    std::vector<Download> downloads;
    std::vector<std::vector<std::string>> sentBatches;

    std::uint32_t audioPacketsReceived() override { return 0; }
    // The id is the position in `browsed`: the first listing gets 0 and the second 1. Tests rely
    // on this to answer a given request, so entries must not be removed.
    std::uint32_t browse(std::string_view path) override {
        browsed.emplace_back(path);
        return static_cast<std::uint32_t>(browsed.size() - 1);
    }
    std::optional<std::string> browseRootName() override { return rootName; }
    bool canBrowse() override { return browsable; }
    bool canPlayAudio() override { return audioAvailable; }
    bool canSetResolution() override {
        // Counted because the answer alone would not show whether, or how often, the session
        // asked.
        ++resolutionQuestions;
        return resizable;
    }
    // Cancelling ends nothing by itself. The transfer goes on for the session until the test
    // reports its end, as with an engine that answers later.
    void cancelDownload() override {}
    void cancelFiles() override {}
    void close() override { closed = true; }
    void connect(const bindings::ServerInfo& server, std::string_view sessionToken,
                 const bindings::Bytes& hostKey) override {
        // Thrown before anything is recorded, so `connection` stays empty after a refused attempt.
        // The error stays set and refuses later attempts too, until the test clears it.
        if (connectError) throw *connectError;
        connection = Connection{server, std::string(sessionToken), hostKey};
    }
    bool connectionLost() override { return lost; }
    void download(const std::vector<std::string>& paths, std::string_view folder) override {
        if (transferError) throw *transferError;
        // Reached only when the transfer was not refused, so an empty list means that none was
        // accepted. The folder is copied, since a string_view does not keep its text alive.
        downloads.push_back({paths, std::string(folder)});
    }
    // The same 32 bytes on each call, so that runs can be repeated.
    bindings::Bytes newSessionKey() override { return bindings::Bytes(32, 0x5a); }
    std::vector<bindings::Resolution> remoteResolutions() override { return offeredSizes; }
    void requestKeyframe() override { ++keyframeRequests; }
    void selectDisplay(std::uint32_t displayId) override { displayRequests.push_back(displayId); }
    void sendClipboard(std::string_view text) override { clipboardTexts.emplace_back(text); }
    void sendFiles(const std::vector<std::string>& paths) override {
        if (transferError) throw *transferError;
        sentBatches.push_back(paths);
    }
    void sendInput(const bindings::InputEvent& event) override { inputs.push_back(event); }
    void setAudio(bool on) override { audioRequests.push_back(on); }
    void setForceRelay(bool) override {}
    void setResolution(std::uint32_t width, std::uint32_t height) override {
        resolutionRequests.push_back({width, height});
    }
    void setSupportedCodecs(const std::vector<bindings::VideoCodec>&) override {}
};

}  // namespace ov::app::testing
