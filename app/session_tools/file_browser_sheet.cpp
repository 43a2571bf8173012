/*
 * Presents a remote folder listing in a dialog and turns clicks and keys into calls on the
 * session. Data flows one way: an operation changes the session, its signals reach the Resync
 * helper, and sync() copies the session's state into the widgets. Rows are identified by their
 * position in the session's item list, so the table must keep that order. The selection is held
 * here too, by row and name, so that it survives a new listing of the same folder.
 */
#include "app/session_tools/file_browser_sheet.hpp"

#include <QDateTime>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/session_tools/breadcrumb_bar.hpp"
#include "app/session_tools/download_notice_view.hpp"
#include "app/session_tools/listing_rules.hpp"
#include "app/session_tools/resync.hpp"
#include "app/session_tools/transfer_progress_view.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

// The values are the table's column indexes and must match the order of the header labels set in
// listing().
enum Column { nameColumn, sizeColumn, dateColumn };

// The widths the user can give a column, and the one it opens with; the
// name column takes what the others leave.
struct ColumnWidths {
    int minimum;
    int ideal;
    int maximum;
};
constexpr ColumnWidths kSizeWidths{70, 90, 120};
constexpr ColumnWidths kDateWidths{120, 170, 220};

// No value means that the column has no bounds of its own, as with the name column, which
// stretches.
std::optional<ColumnWidths> widthsOf(int column) {
    if (column == sizeColumn) return kSizeWidths;
    if (column == dateColumn) return kDateWidths;
    return std::nullopt;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void dim(QWidget* widget) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, secondaryColor(colours));
    widget->setPalette(colours);
}

}  // namespace

// The three parts are built before the closing sync(), which uses their widgets without checking
// for null.
FileBrowserSheet::FileBrowserSheet(ViewerSession& session, QWidget* parent)
    : QDialog(parent), session_(session), resync_(new Resync(this, [this] { sync(); })) {
    setObjectName(u"fileBrowser"_s);
    setWindowTitle(L(u"Archivos del otro equipo"_s));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(divider(this));
    column->addWidget(listing(), 1);
    column->addWidget(divider(this));
    column->addWidget(footer());

    // However it closes, the session learns that the browser is gone; and it
    // closes when the session no longer wants it, as when the connection ends.
    connect(this, &QDialog::finished, this, [this] { session_.setShowFileBrowser(false); });
    connect(&session_, &ViewerSession::showFileBrowserChanged, this, [this] {
        // When the user closes the sheet, the finished handler above changes the session's flag
        // and may lead back here. The dialog is already hidden by then, so the visibility test
        // prevents a second close.
        if (!session_.showFileBrowser() && isVisible()) close();
    });
    resync_->follow(&session_, &ViewerSession::browsePathChanged, &ViewerSession::browseRootNameChanged,
                    &ViewerSession::browseItemsChanged, &ViewerSession::browseLoadingChanged,
                    &ViewerSession::browseErrorChanged, &ViewerSession::downloadChanged,
                    &ViewerSession::downloadNoticeChanged);
    sync();
}

FileBrowserSheet::~FileBrowserSheet() = default;

QWidget* FileBrowserSheet::header() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    up_ = new QPushButton(symbol(u"chevron.up"), L(u"Arriba"_s), bar);
    up_->setObjectName(u"up"_s);
    up_->setToolTip(L(u"Ir a la carpeta que contiene esta"_s));
    // Push buttons in a dialog are auto-default, and one with the focus would take Return. Turning
    // this off here and on the other buttons leaves Return to the download button.
    up_->setAutoDefault(false);
    connect(up_, &QPushButton::clicked, this, [this] { session_.browseUp(); });
    row->addWidget(up_);
    breadcrumbs_ = new BreadcrumbBar(bar);
    connect(breadcrumbs_, &BreadcrumbBar::chosen, this,
            [this](const QStringList& path) { session_.browse(path); });
    row->addWidget(breadcrumbs_, 1);
    refresh_ = new QToolButton(bar);
    refresh_->setObjectName(u"refresh"_s);
    refresh_->setIcon(symbol(u"arrow.clockwise"));
    refresh_->setAutoRaise(true);
    refresh_->setToolTip(L(u"Actualizar"_s));
    refresh_->setAccessibleName(L(u"Actualizar"_s));
    // Asking for the path already shown lists it again; as the path does not change, sync() keeps
    // the remembered selection.
    connect(refresh_, &QToolButton::clicked, this, [this] { session_.browse(session_.browsePath()); });
    row->addWidget(refresh_);
    return bar;
}

QWidget* FileBrowserSheet::listing() {
    auto* area = new QWidget(this);
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);

    table_ = new QTableWidget(0, 3, area);
    table_->setObjectName(u"listing"_s);
    table_->setHorizontalHeaderLabels({L(u"Nombre"_s), L(u"Tamaño"_s), L(u"Modificado"_s)});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row numbers index the session's items directly. Sorting in the table would make actions
    // apply to other files than those clicked.
    table_->setSortingEnabled(false);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setIconSize({16, 16});
    table_->verticalHeader()->hide();
    table_->setFrameShape(QFrame::NoFrame);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    columns->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(sizeColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(dateColumn, QHeaderView::Interactive);
    // This minimum holds for all sections, so it is the smaller of the two; the handler below
    // enforces the date column's larger one.
    columns->setMinimumSectionSize(kSizeWidths.minimum);
    columns->resizeSection(sizeColumn, kSizeWidths.ideal);
    columns->resizeSection(dateColumn, kDateWidths.ideal);
    connect(columns, &QHeaderView::sectionResized, this, [columns](int column, int, int width) {
        const std::optional<ColumnWidths> widths = widthsOf(column);
        if (!widths) return;
        const int bounded = std::clamp(width, widths->minimum, widths->maximum);
        // Resizing here emits the signal again, and that second pass ends it: a size column
        // dragged to 200 is set back to 120, which is within bounds and changes nothing more.
        if (bounded != width) columns->resizeSection(column, bounded);
    });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Over empty space indexAt() gives row -1, for which contextMenu() returns null and
        // nothing opens.
        if (const std::unique_ptr<QMenu> menu = contextMenu(table_->indexAt(at).row())) {
            menu->exec(table_->viewport()->mapToGlobal(at));
        }
    });
    table_->installEventFilter(this);
    connect(table_, &QTableWidget::doubleClicked, this,
            [this](const QModelIndex& index) { primaryAction(index.row()); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes made while the table is refilled must not overwrite selected_, which
        // fillTable() is still reading. Other changes are remembered, and a sync is scheduled
        // because the download button depends on the selection.
        if (filling_) return;
        rememberSelection();
        resync_->schedule();
    });
    stack->addWidget(table_, 0, 0);

    listingState_ = new QWidget(area);
    listingState_->setObjectName(u"listingState"_s);
    auto* states = new QVBoxLayout(listingState_);
    states->setAlignment(Qt::AlignCenter);
    auto* spinner = new QProgressBar(listingState_);
    spinner->setObjectName(u"spinner"_s);
    // An empty range makes the progress bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    spinner_ = spinner;
    states->addWidget(spinner_, 0, Qt::AlignCenter);

    errorBox_ = new QWidget(listingState_);
    errorBox_->setObjectName(u"error"_s);
    auto* error = new QVBoxLayout(errorBox_);
    error->setSpacing(8);
    error->setAlignment(Qt::AlignCenter);
    auto* warning = new QLabel(errorBox_);
    warning->setPixmap(
        symbol(u"exclamationmark.triangle", QColor::fromRgbF(1.0F, 0.584F, 0.0F)).pixmap(28, 28));
    error->addWidget(warning, 0, Qt::AlignCenter);
    errorText_ = plainLabel({}, errorBox_);
    errorText_->setObjectName(u"errorText"_s);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setMaximumWidth(360);
    dim(errorText_);
    error->addWidget(errorText_, 0, Qt::AlignCenter);
    auto* retry = new QPushButton(L(u"Reintentar"_s), errorBox_);
    retry->setObjectName(u"retry"_s);
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, [this] { session_.browse(session_.browsePath()); });
    error->addWidget(retry, 0, Qt::AlignCenter);
    states->addWidget(errorBox_, 0, Qt::AlignCenter);

    emptyText_ = plainLabel(L(u"Esta carpeta está vacía"_s), listingState_);
    emptyText_->setObjectName(u"empty"_s);
    dim(emptyText_);
    states->addWidget(emptyText_, 0, Qt::AlignCenter);
    // It shares the table's grid cell, so the spinner, error or empty text appears centred over
    // the listing instead of pushing it aside.
    stack->addWidget(listingState_, 0, 0, Qt::AlignCenter);
    return area;
}

QWidget* FileBrowserSheet::footer() {
    auto* bar = new QWidget(this);
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    status_ = new QStackedWidget(bar);
    status_->setObjectName(u"footerStatus"_s);
    info_ = plainLabel(L(u"Se guardan en %@"_s, session_.filesFolderName()), status_);
    info_->setObjectName(u"info"_s);
    info_->setFont(ov::app::font(TextStyle::Callout));
    dim(info_);
    // The folder text is the page shown when there is neither a download nor a notice; the other
    // two pages are added when first needed.
    status_->addWidget(info_);
    row->addWidget(status_);
    row->addStretch();
    close_ = new QPushButton(L(u"Cerrar"_s), bar);
    close_->setObjectName(u"close"_s);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close_);
    download_ = new QPushButton(L(u"Descargar"_s), bar);
    download_->setObjectName(u"download"_s);
    download_->setDefault(true);
    connect(download_, &QPushButton::clicked, this, [this] { downloadRows(selection()); });
    row->addWidget(download_);
    return bar;
}

QSet<int> FileBrowserSheet::selection() const {
    QSet<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
    return rows;
}

// Rows are added through the selection model, since selectRow() would replace the previous row in
// extended selection mode.
void FileBrowserSheet::select(const QSet<int>& rows) {
    table_->clearSelection();
    for (const int row : rows) {
        table_->selectionModel()->select(table_->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// With rows 1 and 3 selected, row 3 gives both, row 5 gives only 5, and -1 gives none.
QSet<int> FileBrowserSheet::rowsFor(int row) const {
    if (row < 0) return {};
    QSet<int> selected = selection();
    if (selected.contains(row)) return selected;
    return {row};
}

void FileBrowserSheet::primaryAction(int row) {
    const QSet<int> rows = rowsFor(row);
    // Before the double colon, listing names the namespace and not the method of this class, as
    // lookup there ignores functions.
    if (const std::optional<QString> folder = listing::folderToOpen(session_.browseItems(), rows)) {
        session_.browse(session_.browsePath() + QStringList{*folder});
        return;
    }
    // Opening a folder is possible during a download, but a second download is not started; the
    // button and the menu entry are disabled in that state instead.
    if (session_.download()) return;
    downloadRows(rows);
}

bool FileBrowserSheet::openSelectedFolder() {
    const std::optional<QString> folder = listing::folderToOpen(session_.browseItems(), selection());
    if (!folder) return false;
    session_.browse(session_.browsePath() + QStringList{*folder});
    return true;
}

// The filter sees the key before the table does. Returning true consumes it once a folder has been
// opened, so that Return does not go on to the default button and start a download. The keypad's
// Enter is a separate key code.
bool FileBrowserSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && openSelectedFolder()) return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<QMenu> FileBrowserSheet::contextMenu(int row) {
    const QSet<int> rows = rowsFor(row);
    // Without a file among the rows there is no menu at all, while a running download only
    // disables its entry.
    if (listing::files(session_.browseItems(), rows).isEmpty()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* download = menu->addAction(L(u"Descargar"_s));
    download->setObjectName(u"download"_s);
    download->setEnabled(!session_.download());
    connect(download, &QAction::triggered, this, [this, rows] { downloadRows(rows); });
    return menu;
}

// The button, the menu and the double click all end here. Rows that yield no file names make no
// request.
void FileBrowserSheet::downloadRows(const QSet<int>& rows) {
    const QStringList names = listing::files(session_.browseItems(), rows);
    if (!names.isEmpty()) session_.downloadFiles(names);
}

// Brings every widget in line with the session and may be run at any time. The order matters: the
// remembered selection is dropped before fillTable() would restore it, and the download button is
// set last because it reads the selection that fillTable() leaves.
void FileBrowserSheet::sync() {
    const QStringList& path = session_.browsePath();
    // Without this, a row of the new folder with the same position and name as a selected one
    // would be selected too. On the first run there is no earlier path to compare.
    if (shownPath_ && *shownPath_ != path) selected_.clear();
    shownPath_ = path;

    // An empty path is the shared root, which has nothing above it.
    up_->setEnabled(!path.isEmpty());
    breadcrumbs_->setPath(path, session_.browseRootName());
    refresh_->setEnabled(!session_.browseLoading());
    fillTable();
    showListingState();
    showFooterStatus();
    download_->setEnabled(!session_.download() &&
                          !listing::files(session_.browseItems(), selection()).isEmpty());
}

void FileBrowserSheet::fillTable() {
    const QList<RemoteItem>& items = session_.browseItems();
    // Most session signals do not touch the items, as with download progress. Leaving an unchanged
    // table alone avoids rebuilding its rows and keeps the user's selection as it is.
    if (items == filled_ && table_->rowCount() == items.size()) return;
    filled_ = items;
    filling_ = true;
    const QDateTime now = QDateTime::currentDateTime();
    table_->clearContents();
    table_->setRowCount(static_cast<int>(items.size()));
    const QColor secondary = secondaryColor(palette());
    for (int row = 0; row < items.size(); ++row) {
        const RemoteItem& item = items[row];
        auto* name = new QTableWidgetItem(listing::icon(item), listing::shownName(item.name));
        name->setToolTip(QString());
        table_->setItem(row, nameColumn, name);
        auto* size = new QTableWidgetItem(listing::sizeText(item, QLocale()));
        size->setForeground(secondary);
        table_->setItem(row, sizeColumn, size);
        auto* date = new QTableWidgetItem(listing::dateText(item.modified, now, kit::appLocale()));
        date->setForeground(secondary);
        table_->setItem(row, dateColumn, date);
    }
    // The same folder listed again keeps the rows still listed under their name.
    QSet<int> keep;
    for (auto [row, name] : selected_.asKeyValueRange()) {
        // Both position and name must match: a file selected at row 2 that is now at row 3 is
        // dropped. The bounds test comes first because the new listing may be shorter.
        if (row < items.size() && items[row].name == name) keep.insert(row);
    }
    select(keep);
    filling_ = false;
    // The handler ignored the changes made above, so the result is recorded here. An empty listing
    // is skipped: if the same folder is emptied and then filled again, the earlier selection can
    // still be restored.
    if (!items.isEmpty()) rememberSelection();
}

void FileBrowserSheet::rememberSelection() {
    selected_.clear();
    const QList<RemoteItem>& items = session_.browseItems();
    for (const int row : selection()) {
        // The table is refilled only by sync(), so it may briefly hold more rows than the
        // session's current listing; such rows have no item to take a name from.
        if (row < items.size()) selected_.insert(row, items[row].name);
    }
}

// At most one of the three states shows: loading hides an error, and either hides the empty text.
// With items listed and neither of them, the whole overlay is hidden and the table is left clear.
void FileBrowserSheet::showListingState() {
    const bool loading = session_.browseLoading();
    const std::optional<QString>& error = session_.browseError();
    spinner_->setVisible(loading);
    errorBox_->setVisible(!loading && error.has_value());
    if (error) errorText_->setText(*error);
    emptyText_->setVisible(!loading && !error && session_.browseItems().isEmpty());
    // isVisibleTo() tells whether a part would show if the overlay did. isVisible() would be false
    // for all three while the overlay is hidden, and it would then never come back.
    listingState_->setVisible(spinner_->isVisibleTo(listingState_) || errorBox_->isVisibleTo(listingState_) ||
                              emptyText_->isVisibleTo(listingState_));
}

// A running download takes precedence over the notice of an earlier one, and the folder text comes
// last.
void FileBrowserSheet::showFooterStatus() {
    if (const std::optional<FileTransfer>& download = session_.download()) {
        // The progress page is made for the first download and reused for later ones, which only
        // replace its transfer; the stack owns it. The notice page below works the same way.
        if (progress_ == nullptr) {
            progress_ = new TransferProgressView(
                *download, TransferDirection::download, [this] { session_.cancelDownload(); }, status_);
            status_->addWidget(progress_);
        }
        progress_->setTransfer(*download);
        status_->setCurrentWidget(progress_);
        return;
    }
    if (const std::optional<DownloadNotice>& notice = session_.downloadNotice()) {
        if (notice_ == nullptr) {
            notice_ = new DownloadNoticeView(*notice, session_, status_);
            status_->addWidget(notice_);
        }
        notice_->setNotice(*notice);
        status_->setCurrentWidget(notice_);
        return;
    }
    status_->setCurrentWidget(info_);
}

}  // namespace ov::app
