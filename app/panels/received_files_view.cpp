/*
 * Shows up to three notices held by the host service, stacked in one column: files received, a
 * file refused for lack of room, and files downloaded. The constructor builds the rows and
 * dividers once; sync then reads the service's notices, shows or hides the rows and fills in their
 * texts. The buttons change nothing in the view themselves but call the service. The view keeps no
 * copy of the notices, so what it shows is the service's state at the last sync.
 */
#include "app/panels/received_files_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/core/shown_text.hpp"
#include "app/panels/panel_widgets.hpp"
#include "app/panels/two_line_text.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/byte_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;

// The symbols stand at the size of a second-level title.
constexpr int rowSymbolSize = 22;

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

// A column for texts of at most `width` px, at the leading edge.
void textColumn(QHBoxLayout* row, std::initializer_list<QLabel*> texts, int width) {
    // The column has no parent yet; adding it to the row at the end hands it, and the labels in
    // it, to the row's widget.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(1);
    for (QLabel* text : texts) {
        // A maximum and not a fixed width: with the left alignment below, a short text takes just
        // the room it needs.
        text->setMaximumWidth(width);
        layout->addWidget(text, 0, Qt::AlignLeft);
    }
    row->addLayout(layout);
}

// A file name as a viewer gave it, on one line: its line breaks marked.
QString shownName(const QString& name) {
    return shownPeerName(name, maxShownName, PeerControls::marked);
}

QString receivedText(const ReceivedFiles& files) {
    const QString from = shownPeerName(files.from, maxShownName);
    // A single file is called by its name, several are counted: three names give "te ha enviado 3
    // archivos".
    if (files.names.size() == 1)
        return L(QStringLiteral("%@ te ha enviado «%@»"), from, shownName(files.names.first()));
    return L(QStringLiteral("%@ te ha enviado %d archivos"), from, files.names.size());
}

// The folder the files are in, named as the desktop shows it; its whole
// path when the file manager could not be opened on it.
QString placeText(const ReceivedFiles& files) {
    // With the whole path in the text the user can still find the files, as sync hides the reveal
    // button in this same case.
    if (files.unopenedFolder) {
        return L(QStringLiteral("No se ha podido abrir la carpeta. Está en %@"), *files.unopenedFolder);
    }
    return L(QStringLiteral("En %@"), shownFolderName(HostService::filesFolder()));
}

QString refusedText(const RefusedFile& file) {
    return L(QStringLiteral("%@ ha intentado enviarte un archivo, pero no cabe en el disco de este equipo"),
             shownPeerName(file.from, maxShownName));
}

QString roomText(const RefusedFile& file) {
    // The limit is applied while the number is still unsigned: above 2^63 - 1 the cast to a signed
    // type would turn it negative. Such a size is shown as 2^63 - 1 bytes.
    const auto room = static_cast<qint64>(std::min<std::uint64_t>(
        file.roomNeeded, static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())));
    return L(QStringLiteral("Hacen falta %@ libres (Orvane siempre deja algo de espacio libre)"),
             formatBytes(room, kit::appLocale()));
}

QFrame* dividerLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QString downloadedText(const DownloadedFiles& files) {
    const QString by = shownPeerName(files.by, maxShownName);
    if (files.names.size() == 1) {
        return L(QStringLiteral("%@ ha descargado «%@» de este equipo"), by, shownName(files.names.first()));
    }
    return L(QStringLiteral("%@ ha descargado %d archivos de este equipo"), by, files.names.size());
}

QString joinedNames(const QStringList& names) {
    QStringList shown;
    // Each name is cleaned before joining, so a line break inside one cannot split the single line
    // they share.
    for (const QString& name : names) shown << shownName(name);
    return shown.join(QStringLiteral(", "));
}

}  // namespace

ReceivedFilesView::ReceivedFilesView(HostService& host, QWidget* parent)
    : HostPanelView(
          host,
          {&HostService::receivedChanged, &HostService::refusedChanged, &HostService::downloadedChanged},
          parent),
      receivedRow_(new QWidget),
      receivedTitle_(weightedLabel({}, TextStyle::Callout, QFont::Medium)),
      receivedPlace_(styledLabel({}, TextStyle::Caption, true)),
      reveal_(prominentButton(L(QStringLiteral("Mostrar en la carpeta")))),
      closeReceived_(closeButton()),
      refusedDivider_(dividerLine()),
      refusedRow_(new QWidget),
      refusedTitle_(weightedLabel({}, TextStyle::Callout, QFont::Medium)),
      refusedRoom_(styledLabel({}, TextStyle::Caption, true)),
      closeRefused_(closeButton()),
      divider_(dividerLine()),
      downloadedRow_(new QWidget),
      downloadedTitle_(weightedLabel({}, TextStyle::Callout, QFont::Medium)),
      downloadedNames_(styledLabel({}, TextStyle::Caption, true)),
      closeDownloaded_(closeButton()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QHBoxLayout* received = rowLayout(receivedRow_);
    received->addWidget(symbolLabel(QStringLiteral("arrow.down.doc.fill"), rowSymbolSize, Brand::accent()));
    textColumn(received, {receivedTitle_, receivedPlace_}, kReceivedTextWidth);
    received->addWidget(reveal_, 0, Qt::AlignVCenter);
    received->addWidget(closeReceived_, 0, Qt::AlignVCenter);
    layout->addWidget(receivedRow_);

    layout->addWidget(refusedDivider_);
    QHBoxLayout* refused = rowLayout(refusedRow_);
    refused->addWidget(
        symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), rowSymbolSize, Brand::signal()));
    textColumn(refused, {refusedTitle_, refusedRoom_}, kDownloadedTextWidth);
    // The stretch takes the spare width, which keeps the close button at the far end of the row
    // however short the texts are.
    refused->addStretch(1);
    refused->addWidget(closeRefused_, 0, Qt::AlignVCenter);
    layout->addWidget(refusedRow_);

    layout->addWidget(divider_);

    QHBoxLayout* downloaded = rowLayout(downloadedRow_);
    downloaded->addWidget(symbolLabel(QStringLiteral("arrow.up.doc.fill"), rowSymbolSize, Brand::accent()));
    textColumn(downloaded, {downloadedTitle_, downloadedNames_}, kDownloadedTextWidth);
    downloaded->addStretch(1);
    downloaded->addWidget(closeDownloaded_, 0, Qt::AlignVCenter);
    layout->addWidget(downloadedRow_);

    // The constructor's parameter hides the accessor of the same name, hence "this->host()" in the
    // handlers. With the view as context object, the connections end when it is destroyed.
    QObject::connect(reveal_, &QPushButton::clicked, this, [this] { this->host().revealReceived(); });
    QObject::connect(closeReceived_, &QToolButton::clicked, this, [this] { this->host().closeReceived(); });
    QObject::connect(closeRefused_, &QToolButton::clicked, this, [this] { this->host().closeRefused(); });
    QObject::connect(closeDownloaded_, &QToolButton::clicked, this,
                     [this] { this->host().closeDownloaded(); });
    // Must come after the layout is filled: by now the rows and dividers have this view as their
    // parent, while showing one without a parent would open it as a window of its own.
    sync();
}

void ReceivedFilesView::sync() {
    const std::optional<ReceivedFiles>& received = host().received();
    const std::optional<RefusedFile>& refused = host().refused();
    const std::optional<DownloadedFiles>& downloaded = host().downloaded();
    receivedRow_->setVisible(received.has_value());
    // A divider stands only between two visible rows. With received and downloaded files but no
    // refusal, this one is hidden and the one below separates the two; with all three notices both
    // show; with one notice neither does.
    refusedDivider_->setVisible(received && refused);
    refusedRow_->setVisible(refused.has_value());
    divider_->setVisible((received || refused) && downloaded);
    downloadedRow_->setVisible(downloaded.has_value());
    // A row without a notice is hidden and keeps its old texts, which are replaced here before
    // they matter again. The optionals may be read only inside these checks.
    if (received) {
        // Measured with the label's own font and the same width that limits the label, so the line
        // breaks put in here are the ones that show.
        receivedTitle_->setText(
            twoLineMiddleElided(receivedText(*received), receivedTitle_->font(), kReceivedTextWidth));
        receivedPlace_->setText(
            twoLineMiddleElided(placeText(*received), receivedPlace_->font(), kReceivedTextWidth));
        // Set on each pass and not just hidden once, so the button returns with the next notice
        // whose folder did open.
        reveal_->setVisible(!received->unopenedFolder);
    }
    if (refused) {
        refusedTitle_->setText(
            twoLineMiddleElided(refusedText(*refused), refusedTitle_->font(), kDownloadedTextWidth));
        refusedRoom_->setText(roomText(*refused));
    }
    if (downloaded) {
        downloadedTitle_->setText(
            twoLineMiddleElided(downloadedText(*downloaded), downloadedTitle_->font(), kDownloadedTextWidth));
        // A single name already stands in the title, so the list appears from two names on.
        downloadedNames_->setVisible(downloaded->names.size() >= 2);
        // Unlike the titles this stays on one line and loses its end, so the first names remain
        // readable.
        downloadedNames_->setText(downloadedNames_->fontMetrics().elidedText(
            joinedNames(downloaded->names), Qt::ElideRight, kDownloadedTextWidth));
    }
}

}  // namespace ov::app
