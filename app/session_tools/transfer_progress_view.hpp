#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "app/viewer/transfer_records.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ov::app {

class ElidedLabel;

// One running batch of files, sent to the other computer or downloaded from
// it: the direction's symbol, the current file and its place in the batch,
// a progress bar, the bytes done and a "Cancelar" button that runs `cancel`.
// The row never changes the transfer itself: its creator replaces it.
class TransferProgressView final : public QWidget {
    Q_OBJECT

public:
    // The width of the column with the title, bar and bytes.
    static constexpr int kColumnWidth = 260;

    TransferProgressView(FileTransfer transfer, TransferDirection direction, std::function<void()> cancel,
                         QWidget* parent = nullptr);

    void setTransfer(FileTransfer transfer);
    const FileTransfer& transfer() const { return transfer_; }

    // "Enviando «a.txt»", or with two or more files "Descargando «a.txt» (2 de 3)".
    static QString title(const FileTransfer& transfer, TransferDirection direction);
    // The bytes done of the total as file sizes, or "Preparando…" while the
    // total is not known.
    static QString byteLine(const FileTransfer& transfer);
    // Thousandths done, capped at all of it; none while the total is not
    // known, when the bar shows work without a measure.
    static std::optional<int> permille(const FileTransfer& transfer);

private:
    void display(const FileTransfer& transfer);

    FileTransfer transfer_;
    TransferDirection direction_;
    ElidedLabel* title_;
    QProgressBar* bar_;
    QLabel* bytes_;
};

}  // namespace ov::app
