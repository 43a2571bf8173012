/*
 * Shows who is signed in and offers the account's actions. The model is the one source of truth: a
 * click only asks it for something or emits a signal, and its change signals lead back through a
 * coalesced request to sync(), which rewrites the widgets. Texts from the account are shown
 * literally, with mnemonic markers escaped and labels set to plain text.
 */
#include "app/home/account_area.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include "app/core/program_start.hpp"
#include "app/core/shown_text.hpp"
#include "app/model/app_model.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

// The first user-perceived character of `word`.
QString firstCharacter(const QString& word) {
    // A grapheme can span several UTF-16 units, such as a letter with a combining accent or an
    // emoji, so taking the first QChar could cut it in half. An empty word has no next boundary
    // (-1) and comes back empty.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = characters.toNextBoundary();
    return word.left(end < 0 ? word.size() : end);
}

// Menu and button texts take '&' as a mnemonic marker: data shows it as written.
QString menuText(const QString& text) {
    // "R&D" becomes "R&&D", which Qt draws as "R&D"; unescaped, it would drop the mark and make
    // the D a shortcut.
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

// A filled circle in the accent colour behind the initials.
class Avatar final : public QWidget {
public:
    explicit Avatar(QWidget* parent) : QWidget(parent) {
        setFixedSize(AccountArea::kAvatarSize, AccountArea::kAvatarSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent());
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

QString initials(const QString& name) {
    QString result;
    // Skipping empty parts means that leading or doubled spaces yield no empty words. "ana  maría
    // lópez" gives "AM", a single word one initial, and an empty name an empty string.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : words.mid(0, 2)) result += firstCharacter(word);
    return result.toUpper();
}

std::optional<QUrl> webPanelAddress(const QString& server) {
    QUrl address(server, QUrl::StrictMode);
    // Strict parsing refuses malformed text, and the host check refuses addresses that parse but
    // name no server. QUrl keeps schemes in lower case, so these comparisons also cover "HTTPS".
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != u"https" && address.scheme() != u"http"))
        return std::nullopt;
    // Trailing slashes go first so that the result has a single one before "app": "/base/" gives
    // "/base/app", and both "/" and an empty path give "/app".
    QString path = address.path();
    while (path.endsWith(u'/')) path.chop(1);
    address.setPath(path + QStringLiteral("/app"));
    return address;
}

// Members are initialised in the order of their declaration, which puts each parent widget before
// the children made inside it here.
AccountArea::AccountArea(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      signIn_(new QPushButton(kit::L(QStringLiteral("Iniciar sesión")), this)),
      signedIn_(new QWidget(this)),
      avatar_(new Avatar(signedIn_)),
      initials_(new QLabel(avatar_)),
      menuButton_(new QToolButton(signedIn_)),
      menu_(new QMenu(menuButton_)),
      syncLater_(this, [this] { sync(); }) {
    QFont initialsFont = ov::app::font(TextStyle::Caption);
    initialsFont.setWeight(QFont::DemiBold);
    initials_->setFont(initialsFont);
    initials_->setTextFormat(Qt::PlainText);
    initials_->setAlignment(Qt::AlignCenter);
    // No layout is needed: the avatar fixed its size in its constructor, so this rectangle is
    // final.
    initials_->setGeometry(avatar_->rect());
    QPalette white = initials_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    initials_->setPalette(white);

    email_ = menu_->addAction(QString());
    // Disabled because the entry only informs; it can't be chosen.
    email_->setEnabled(false);
    webPanel_ = menu_->addAction(kit::L(QStringLiteral("Abrir el panel web")));
    menu_->addSeparator();
    signOut_ = menu_->addAction(kit::L(QStringLiteral("Cerrar sesión")));
    menuButton_->setMenu(menu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* signedInRow = new QHBoxLayout(signedIn_);
    signedInRow->setContentsMargins(0, 0, 0, 0);
    signedInRow->setSpacing(8);
    signedInRow->addWidget(avatar_, 0, Qt::AlignVCenter);
    signedInRow->addWidget(menuButton_, 0, Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(signIn_);
    layout->addWidget(signedIn_);

    connect(signIn_, &QPushButton::clicked, this, &AccountArea::signInRequested);
    // The address is worked out at each click, so it follows the model's current server. Nothing
    // opens when that is not a web address.
    connect(webPanel_, &QAction::triggered, this, [this] {
        if (const std::optional<QUrl> address = webPanelAddress(model_.server())) openWithDesktop(*address);
    });
    connect(signOut_, &QAction::triggered, this, [this] {
        // The model forgets the account at once; the request runs on its own.
        [[maybe_unused]] QCoro::Task<> signingOut = model_.signOut();
    });
    connect(&model_, &AppModel::userChanged, this, [this] { syncLater_.request(); });
    connect(&model_, &AppModel::signingOutChanged, this, [this] { syncLater_.request(); });
    // Run directly, so the widgets are right before the event loop has turned once.
    sync();
}

// Without a user it returns early, leaving the last texts in the hidden row; they are rewritten
// before that row is next painted.
void AccountArea::sync() {
    const std::optional<AppModel::User>& user = model_.user();
    signIn_->setVisible(!user);
    signedIn_->setVisible(user.has_value());
    // Set before the early return, since signing out can still be in progress when the model has
    // already dropped the user.
    signOut_->setEnabled(!model_.signingOut());
    if (!user) return;
    initials_->setText(initials(user->name));
    // Cut first, then escaped: the other way round, the cut could split an "&&" pair and the
    // doubled marks would count towards the limit.
    menuButton_->setText(menuText(capped(user->name, maxShownName)));
    email_->setText(menuText(capped(user->email, maxShownName)));
}

}  // namespace ov::app
