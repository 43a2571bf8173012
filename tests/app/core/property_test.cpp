/*
 * Checks that updateProperty stores a new value and emits the given signal only when that value
 * differs from the stored one. A small QObject sends both its setters through it, one with a
 * record compared by its fields and one with a plain pointer, while a QSignalSpy counts what is
 * emitted.
 */
#include "app/core/property.hpp"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>
#include <QString>

namespace ov::app {
namespace {

struct Incoming {
    QString id;
    QString label;
    // Equality goes field by field, so a second record with the same texts counts as no change.
    friend bool operator==(const Incoming&, const Incoming&) = default;
};

class Model : public QObject {
    Q_OBJECT

public:
    void setIncoming(const Incoming& value) {
        updateProperty(this, &Model::incomingChanged, incoming_, value);
    }
    void setPeer(QObject* value) { updateProperty(this, &Model::peerChanged, peer_, value); }

    Incoming incoming_;
    QObject* peer_ = nullptr;

signals:
    void incomingChanged();
    void peerChanged();
};

TEST(UpdateProperty, ARecordNotifiesOnlyWhenAFieldChanges) {
    Model model;
    QSignalSpy spy(&model, &Model::incomingChanged);
    model.setIncoming({"1", "Ana"});
    model.setIncoming({"1", "Ana"});
    EXPECT_EQ(spy.count(), 1);
    // Each of these two calls changes a single field, so the count goes from 1 to 3.
    model.setIncoming({"1", "Ana María"});
    model.setIncoming({"2", "Ana María"});
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(model.incoming_, (Incoming{"2", "Ana María"}));
}

TEST(UpdateProperty, AnObjectNotifiesOnlyWhenItIsAnotherOne) {
    Model model;
    QObject first;
    QObject second;
    QSignalSpy spy(&model, &Model::peerChanged);
    model.setPeer(&first);
    model.setPeer(&first);
    EXPECT_EQ(spy.count(), 1);
    model.setPeer(&second);
    // Null differs from the stored pointer, so clearing the peer notifies as well.
    model.setPeer(nullptr);
    EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace ov::app

#include "property_test.moc"
