// The theme's pieces together, as a card of the home window wears them, in
// both appearances. The images are kept (also at three times their size) for
// a person to look at; the probes check what must hold in each appearance.

#include "app/theme/app_logo.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/theme/status_pill.hpp"
#include "app/theme/symbols.hpp"
#include "pixels.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using testing::blend;
using testing::near;
using testing::render;

// The label starts without a parent and is owned by the widget whose layout takes it. Plain text
// keeps characters such as < in the words from being read as markup.
QLabel* text(const QString& words, TextStyle style) {
    auto* label = new QLabel(words);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style));
    return label;
}

// The pixmap is drawn during this call and the label keeps that fixed image, so a palette set
// later does not recolour it.
QLabel* icon(const QString& name, int side) {
    auto* label = new QLabel;
    label->setPixmap(symbol(name).pixmap(side, side));
    return label;
}

// A card like the one that shows this computer's number.
QWidget* thisComputerCard() {
    // Returned without a parent, for the caller to hand over. Widgets put in the header and note
    // rows get their parent when addLayout() joins those rows to the column, which already belongs
    // to content.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new AppLogo(26));
    header->addWidget(text(u"Este equipo"_s, TextStyle::Headline));
    header->addStretch();
    header->addWidget(new StatusPill(Brand::online(), u"Disponible"_s));
    column->addLayout(header);
    // Shown as "482 913 075", the exact text by which the test finds this label again.
    column->addWidget(text(RemoteIDFormat::format(u"482913075"), TextStyle::Title));
    auto* note = new QHBoxLayout;
    note->addWidget(icon(u"lock.shield"_s, 16));
    note->addWidget(text(u"Comparte este número para que te ayuden."_s, TextStyle::Callout));
    note->addStretch();
    column->addLayout(note);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return content;
}

// Holds one window with both cards for one appearance. It changes the application-wide palette
// while it lives, so two galleries of different appearance must not exist at once.
struct Gallery {
    QWidget window;
    // Owned by the window through its layout, so it is valid only as long as the gallery.
    CardBackground* card;

    explicit Gallery(Appearance appearance) {
        // Both palettes are set before any child is built, because icon() draws its pixmaps during
        // construction.
        QApplication::setPalette(paletteFor(appearance));
        window.setPalette(paletteFor(appearance));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        card = new CardBackground(thisComputerCard(), 20);
        layout->addWidget(card);
        auto* devices = new QWidget;
        auto* row = new QHBoxLayout(devices);
        row->setContentsMargins(0, 0, 0, 0);
        devices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (const char* platform : {"windows", "linux", "ios", "android", "macos"}) {
            row->addWidget(icon(platformSymbol(QString::fromLatin1(platform)), 22));
        }
        row->addStretch();
        row->addWidget(new StatusPill(Brand::signal(), u"Sin conexión"_s));
        row->addWidget(new StatusPill(Brand::accent(), u"En sesión"_s));
        layout->addWidget(new CardBackground(devices, 14));
        window.resize(460, 220);
    }
    // The application palette outlives the window. Resetting it in the destructor also covers a
    // test that a failed ASSERT leaves early, so the next test starts from the light palette.
    ~Gallery() { QApplication::setPalette(paletteFor(Appearance::Light)); }
};

// Fast transformation repeats pixels instead of smoothing, so each one becomes a 3 × 3 block of
// its own colour. Call it after render(), which creates the directory; saving does not.
void keepEnlarged(const QImage& image, const QString& name) {
    image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QStringLiteral(OV_THEME_ARTEFACT_DIR "/") + name + u"@3x.png"_s);
}

// How many pixels of a region lie within `tolerance` of `reference`.
int pixelsNear(const QImage& image, const QRect& region, const QColor& reference, int tolerance) {
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the region, hence <=. An
    // empty region has bottom() one less than top(), so nothing is counted and the result is 0.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            count += near(image.pixelColor(x, y), reference, tolerance) ? 1 : 0;
        }
    }
    return count;
}

class GalleryTest : public ::testing::TestWithParam<Appearance> {};

TEST_P(GalleryTest, TextAndSymbolsStayReadableOnTheCard) {
    const Appearance appearance = GetParam();
    // One name per appearance, so the second run does not overwrite the images of the first.
    const QString name = appearance == Appearance::Dark ? u"gallery-dark"_s : u"gallery-light"_s;
    Gallery gallery(appearance);
    // Rendering comes before any geometry is read: it activates the layout, and until then the
    // children have no final positions.
    const QImage image = render(gallery.window, name);
    keepEnlarged(image, name);
    const QPalette palette = paletteFor(appearance);
    const QColor fill = controlBackground(palette);

    const QRect card = gallery.card->geometry();
    // Just inside the right edge at half height, with no tolerance: the fill must match exactly,
    // since the expected text colours below are blended over it.
    EXPECT_TRUE(near(image.pixelColor(card.right() - 4, card.center().y()), fill, 0));
    // The remote ID in the primary colour, the pill text in the secondary
    // one, both over the card's fill.
    const QList<QLabel*> labels = gallery.card->findChildren<QLabel*>();
    // The search is recursive and also meets labels nested in other widgets, so the remote ID is
    // picked by its text and not by its position.
    const auto found = std::find_if(labels.begin(), labels.end(),
                                    [](QLabel* label) { return label->text() == u"482 913 075"_s; });
    // Stops the test here, because the next line dereferences the iterator.
    ASSERT_NE(found, labels.end());
    // Maps the label into window coordinates, which are also the image's pixel coordinates at a
    // device pixel ratio of 1.
    const QRect digits((*found)->mapTo(&gallery.window, QPoint(0, 0)), (*found)->size());
    // Antialiased edges mix text and fill, so only the cores of the strokes come near the full
    // colour. That is why a minimum count is asked for and not a match everywhere.
    EXPECT_GT(pixelsNear(image, digits, blend(primaryColor(palette), fill), 12), 40);
    auto* pill = gallery.card->findChild<StatusPill*>();
    ASSERT_NE(pill, nullptr);
    const QRect pillArea(pill->mapTo(&gallery.window, QPoint(0, 0)), pill->size());
    EXPECT_GT(pixelsNear(image, pillArea, blend(secondaryColor(palette), fill), 12), 10);
    // The count above shows that the secondary colour is present; this one shows that no pixel of
    // the pill reaches the primary colour.
    EXPECT_EQ(pixelsNear(image, pillArea, blend(primaryColor(palette), fill), 12), 0);
    // The lock symbol is tinted with the appearance's text colour.
    const QList<QLabel*> icons = gallery.card->findChildren<QLabel*>();
    // Labels made by text() have a null pixmap, and the card's one icon() label is the lock.
    const auto lock =
        std::find_if(icons.begin(), icons.end(), [](QLabel* label) { return !label->pixmap().isNull(); });
    ASSERT_NE(lock, icons.end());
    const QRect lockArea((*lock)->mapTo(&gallery.window, QPoint(0, 0)), (*lock)->size());
    EXPECT_GT(pixelsNear(image, lockArea, blend(primaryColor(palette), fill), 12), 20);
}

// Runs the test once per appearance. The returned words become part of the test names, which may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, GalleryTest, ::testing::Values(Appearance::Light, Appearance::Dark),
                         [](const ::testing::TestParamInfo<Appearance>& info) {
                             return info.param == Appearance::Dark ? std::string("dark")
                                                                   : std::string("light");
                         });

}  // namespace
}  // namespace ov::app
