#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/panels/host_panel_view.hpp"

namespace ov::app {

// The received-files panel's content: a row for the files the viewer sent
// (with "Mostrar en la carpeta", and the folder they are in), a row for a
// file the viewer sent that the disk had no room for (with the room it
// needs), a row for the files the viewer downloaded, each while its notice
// lasts and each with a close button.
class ReceivedFilesView final : public HostPanelView {
    Q_OBJECT

public:
    static constexpr int kReceivedTextWidth = 280;
    static constexpr int kDownloadedTextWidth = 380;

    explicit ReceivedFilesView(HostService& host, QWidget* parent = nullptr);

    QWidget* receivedRow() const { return receivedRow_; }
    QLabel* receivedTitle() const { return receivedTitle_; }
    // Where the files are: the folder's name, or why it did not open.
    QLabel* receivedPlace() const { return receivedPlace_; }
    QPushButton* revealButton() const { return reveal_; }
    QToolButton* closeReceivedButton() const { return closeReceived_; }
    QWidget* refusedRow() const { return refusedRow_; }
    QLabel* refusedTitle() const { return refusedTitle_; }
    // The room the file needs on the disk, and that some is always kept free.
    QLabel* refusedRoom() const { return refusedRoom_; }
    QToolButton* closeRefusedButton() const { return closeRefused_; }
    QWidget* divider() const { return divider_; }
    QWidget* downloadedRow() const { return downloadedRow_; }
    QLabel* downloadedTitle() const { return downloadedTitle_; }
    QLabel* downloadedNames() const { return downloadedNames_; }
    QToolButton* closeDownloadedButton() const { return closeDownloaded_; }

protected:
    void sync() override;

private:
    QWidget* receivedRow_;
    QLabel* receivedTitle_;
    QLabel* receivedPlace_;
    QPushButton* reveal_;
    QToolButton* closeReceived_;
    QFrame* refusedDivider_;
    QWidget* refusedRow_;
    QLabel* refusedTitle_;
    QLabel* refusedRoom_;
    QToolButton* closeRefused_;
    QFrame* divider_;
    QWidget* downloadedRow_;
    QLabel* downloadedTitle_;
    QLabel* downloadedNames_;
    QToolButton* closeDownloaded_;
};

}  // namespace ov::app
