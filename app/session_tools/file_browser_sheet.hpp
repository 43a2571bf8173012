#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/viewer/transfer_records.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace ov::app {

class BreadcrumbBar;
class DownloadNoticeView;
class Resync;
class TransferProgressView;
class ViewerSession;

// The other computer's shared folder: the way down to the folder shown
// (with "Arriba" and a refresh button), its listing (folders first; name,
// size and date), and at the bottom the running download or how the last
// one ended, "Cerrar" and "Descargar". It shows the session's listing and
// calls the session's operations; only the selection is its own, and it is
// cleared when another folder is shown. Closing it clears the session's
// showFileBrowser and cancels nothing; the session clearing it closes the
// sheet.
class FileBrowserSheet final : public QDialog {
    Q_OBJECT

public:
    // The size the sheet opens at, and the smallest it can be made.
    static constexpr QSize kDefaultSize{720, 500};
    static constexpr QSize kMinimumSize{640, 420};

    explicit FileBrowserSheet(ViewerSession& session, QWidget* parent = nullptr);
    ~FileBrowserSheet() override;

    // The selected rows, by their position in the session's listing.
    QSet<int> selection() const;
    void select(const QSet<int>& rows);

    // What a double click on `row` does.
    void primaryAction(int row);
    // What Return does in the listing: opens the one selected folder. False
    // when the selection is no single folder, which leaves Return to the
    // default button.
    bool openSelectedFolder();
    // The menu of a secondary click on `row` (-1 for empty space): none
    // when it applies to no file.
    std::unique_ptr<QMenu> contextMenu(int row);

    // Parts, for the session window and for tests.
    QPushButton* upButton() const { return up_; }
    QToolButton* refreshButton() const { return refresh_; }
    BreadcrumbBar* breadcrumbs() const { return breadcrumbs_; }
    QTableWidget* table() const { return table_; }
    QWidget* listingState() const { return listingState_; }
    QPushButton* downloadButton() const { return download_; }
    QPushButton* closeButton() const { return close_; }
    QStackedWidget* footerStatus() const { return status_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header();
    QWidget* listing();
    QWidget* footer();
    void sync();
    void fillTable();
    void showListingState();
    void showFooterStatus();
    void rememberSelection();
    // The rows an action on `row` applies to: the selection when the row is
    // selected, else the row alone; none for -1.
    QSet<int> rowsFor(int row) const;
    void downloadRows(const QSet<int>& rows);

    ViewerSession& session_;
    Resync* resync_;
    QPushButton* up_ = nullptr;
    BreadcrumbBar* breadcrumbs_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QTableWidget* table_ = nullptr;
    QWidget* listingState_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* errorBox_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QStackedWidget* status_ = nullptr;
    QLabel* info_ = nullptr;
    TransferProgressView* progress_ = nullptr;
    DownloadNoticeView* notice_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* download_ = nullptr;

    // The folder shown and the selected rows with the name each had; a
    // listing of the same folder selects again the rows whose name is unchanged.
    std::optional<QStringList> shownPath_;
    // The listing the table holds, to refill it only when it changed.
    QList<RemoteItem> filled_;
    QHash<int, QString> selected_;
    bool filling_ = false;
};

}  // namespace ov::app
