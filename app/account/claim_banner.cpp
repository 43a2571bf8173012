/*
 * Shows a warning with a retry button while the model has both a user and a claim problem. The
 * constructor calls sync() directly; later changes of the user, the problem or the banner's parent
 * ask for it through syncs_. A retry hands no result to the banner: what it changes arrives
 * through the model's signals.
 */
#include "app/account/claim_banner.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/card_border.hpp"
#include "app/core/shown_text.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/prominent_button.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

ClaimBanner::ClaimBanner(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), syncs_(this, [this] { sync(); }) {
    auto* content = new QWidget;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        styledLabel(L(u"Este equipo no está en tu cuenta"_s), TextStyle::Headline, false, content));
    message_ = wrappingLabel({}, TextStyle::Callout, true, content);
    texts->addWidget(message_);
    retry_ = new QPushButton(L(u"Reintentar"_s), content);
    makeProminent(retry_);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_s, 20, Brand::signal(), content), 0,
                   Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(retry_, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(warningCard(content, this));

    // Never disabled: each press runs a retry of its own to its end.
    QObject::connect(retry_, &QPushButton::clicked, this, [this] { retry(); });
    QObject::connect(&model_, &AppModel::userChanged, this, [this] { syncs_.schedule(); });
    QObject::connect(&model_, &AppModel::claimProblemChanged, this, [this] { syncs_.schedule(); });
    sync();
}

QCoro::Task<> ClaimBanner::retry() {
    // The model outlives its windows; the banner may not.
    AppModel& model = model_;
    // The banner's own members are not used from here on: the coroutine reaches the model through
    // its local reference, which does not depend on the banner surviving the call.
    co_await model.claimThisMac();
    co_await model.refreshDevices();
}

void ClaimBanner::changeEvent(QEvent* event) {
    // setBannerShown() does not show a banner without a parent, so a warning already due has to be
    // looked at again once the parent arrives.
    if (event->type() == QEvent::ParentChange) syncs_.schedule();
    QWidget::changeEvent(event);
}

void ClaimBanner::sync() {
    const bool shown = model_.user() && model_.claimProblem();
    setBannerShown(this, shown);
    // The problem is read only when shown is true, since it may be empty otherwise.
    message_->setText(shown ? capped(L(*model_.claimProblem()), maxShownMessage) : QString());
}

}  // namespace ov::app
