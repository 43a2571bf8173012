/*
 * Builds a row of flat buttons inside a scroll area, one for each step of a folder path, and emits
 * chosen with the path of the button clicked. setPath() compares its input with what is already
 * shown, empties the row and fills it again through addCrumb(). The bar keeps no navigation state
 * beyond the last path and root name. A click changes nothing here: the owner reacts to chosen and
 * calls setPath() with the new path.
 */
#include "app/session_tools/breadcrumb_bar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/session_tools/listing_rules.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

constexpr int kSeparatorSide = 10;

QLabel* separator(QWidget* parent) {
    auto* chevron = new QLabel(parent);
    const QColor tertiary = withOpacity(secondaryColor(chevron->palette()), 0.6);
    chevron->setPixmap(symbol(u"chevron.right", tertiary).pixmap(kSeparatorSide, kSeparatorSide));
    return chevron;
}

}  // namespace

// The strip resizes with the viewport, so the trailing stretch takes the spare width and keeps a
// short path at the leading edge. A path too long for the viewport makes the strip wider than it,
// and the bar scrolls with both scroll bars hidden.
BreadcrumbBar::BreadcrumbBar(QWidget* parent) : QScrollArea(parent), strip_(new QWidget) {
    setObjectName(u"breadcrumbs"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    row_->addStretch();
    setWidget(strip_);
    // The deepest crumb stays in view whenever the strip grows.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { horizontalScrollBar()->setValue(maximum); });
}

// built_ makes the first call go through: an empty path without a root name equals the initial
// members, and the root crumb would otherwise not be made.
void BreadcrumbBar::setPath(const QStringList& path, const std::optional<QString>& rootName) {
    if (built_ && path == path_ && rootName == rootName_) return;
    built_ = true;
    path_ = path;
    rootName_ = rootName;
    crumbs_.clear();
    // Everything but the closing stretch goes.
    while (row_->count() > 1) {
        QLayoutItem* item = row_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, as a crumb may still be delivering the click that
            // led here. Until then it remains a child of the strip, so it is hidden to keep it
            // from showing among the new crumbs.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int position = 0;
    // Inserting at a running position keeps the stretch last. For the path a, b the row becomes
    // root 0, chevron 1, a 2, chevron 3, b 4, stretch 5.
    const auto insert = [this, &position](QWidget* widget) { row_->insertWidget(position++, widget); };
    insert(addCrumb(rootName ? listing::shownName(*rootName) : L(u"Carpeta compartida"_s), u"house"_s, {},
                    path.isEmpty()));
    for (qsizetype k = 0; k < path.size(); ++k) {
        insert(separator(strip_));
        // Each crumb carries the names up to its own: with a, b, c the second one leads to a, b.
        // Only the last satisfies k + 1 == size and is current; with an empty path the root is.
        insert(addCrumb(listing::shownName(path[k]), {}, path.first(k + 1), k + 1 == path.size()));
    }
}

QPushButton* BreadcrumbBar::addCrumb(const QString& title, const QString& symbolName, const QStringList& path,
                                     bool current) {
    auto* crumb = new QPushButton(strip_);
    crumb->setFlat(true);
    crumb->setCursor(Qt::PointingHandCursor);
    // A name with "&" would otherwise lose it to a mnemonic.
    crumb->setText(QString(title).replace(u'&', u"&&"_s));
    // Assistive tools get the title as it is, without the doubled ampersands of the button's text.
    crumb->setAccessibleName(title);
    if (!symbolName.isEmpty()) crumb->setIcon(symbol(symbolName));
    QFont text = ov::app::font(TextStyle::Callout);
    text.setWeight(current ? QFont::DemiBold : QFont::Normal);
    crumb->setFont(text);
    QPalette colours = crumb->palette();
    colours.setColor(QPalette::ButtonText, current ? primaryColor(colours) : secondaryColor(colours));
    crumb->setPalette(colours);
    crumb->setStyleSheet(u"QPushButton { padding: 3px 6px; border: none; }"_s);
    crumb->setProperty("current", current);
    // The path is captured by value, so a crumb keeps its own target. The current crumb still
    // takes clicks but emits nothing.
    connect(crumb, &QPushButton::clicked, this, [this, path, current] {
        if (!current) emit chosen(path);
    });
    crumbs_.append(crumb);
    return crumb;
}

QSize BreadcrumbBar::sizeHint() const {
    return {strip_->sizeHint().width(), strip_->sizeHint().height()};
}

// Zero width lets the surrounding layout squeeze the bar below the length of its path; the height
// stays that of the strip, so the row is not cut.
QSize BreadcrumbBar::minimumSizeHint() const {
    return {0, strip_->sizeHint().height()};
}

}  // namespace ov::app
