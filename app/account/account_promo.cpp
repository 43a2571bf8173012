/*
 * Builds a card with a symbol, two texts and a sign-in button side by side, and calls the given
 * function when the button is clicked. The texts take the spare width, while the symbol and the
 * button keep their own. The widget holds no sign-in state: its owner decides when it is on show
 * and what the click starts.
 */
#include "app/account/account_promo.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/brand.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/labels.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

AccountPromo::AccountPromo(std::function<void()> signIn, QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        styledLabel(L(u"Ten todos tus equipos a un clic"_s), TextStyle::Headline, false, content));
    texts->addWidget(
        wrappingLabel(L(u"Inicia sesión con tu email: este equipo se añade a tu cuenta y verás tus "
                        u"otros equipos aquí, listos para entrar."_s),
                      TextStyle::Callout, true, content));
    signIn_ = new QPushButton(L(u"Iniciar sesión"_s), content);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(symbolLabel(u"rectangle.stack.badge.person.crop"_s, 28, Brand::accent(), content), 0,
                   Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(signIn_, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CardBackground(content, 20, this));
    // An empty function would throw std::bad_function_call on the click, so the owner must pass a
    // callable one.
    QObject::connect(signIn_, &QPushButton::clicked, this, [signIn = std::move(signIn)] { signIn(); });
}

}  // namespace ov::app
