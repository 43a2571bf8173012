#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "tests/kit/support/qstring_printer.hpp"

namespace ov::testing {

// One object of a program's accessibility tree, read over the accessibility
// bus as a screen reader reads it: a window, a button, a label. Each call
// asks the program afresh; an object that went answers with nothing.
class Accessible {
public:
    // A few of the states a screen reader reports, by their numbers there.
    enum class State { active = 1, checked = 4, enabled = 8, focused = 12, showing = 25, visible = 30 };

    Accessible(QDBusConnection bus, QString service, QString path);

    QString name() const;
    QString description() const;
    // The role's name as screen readers say it: "push button", "label", "frame".
    QString role() const;
    std::vector<Accessible> children() const;
    bool has(State state) const;
    // Everything its text interface holds; empty without one.
    QString text() const;
    // Where it lies on the screen; empty when it is not shown.
    QRect extents() const;
    // Does what activating it does: a button's press. False when it has no
    // action or the program refused.
    bool doDefaultAction() const;
    // The names of the actions it offers, in order: the first is the default.
    QStringList actions() const;
    // Does the action named `name`. False when it has none such, or the
    // program refused.
    bool doAction(const QString& name) const;
    // Asks for the keyboard focus, as a screen reader moving to it does.
    bool grabFocus() const;

    // The first object of this subtree, itself included, depth first, with
    // this role and a name that holds `name` (any name when empty).
    std::optional<Accessible> find(const QString& role, const QString& name = {}) const;
    std::vector<Accessible> findAll(const std::function<bool(const Accessible&)>& matches) const;
    // The shown controls of this subtree that a user can press (buttons,
    // toggles, check boxes) and that have no name, each as its role and path.
    std::vector<QString> unnamedControls() const;

    const QString& path() const { return path_; }

private:
    QDBusConnection bus_;
    QString service_;
    QString path_;
};

// The accessibility bus of the session bus this process uses.
class AccessibilityBus {
public:
    // Nothing when the session bus announces no accessibility bus, or it
    // cannot be reached.
    static std::optional<AccessibilityBus> connect();

    // The root of the program with process id `pid`, once that program has
    // joined the bus.
    std::optional<Accessible> application(qint64 pid) const;

private:
    explicit AccessibilityBus(QDBusConnection bus);
    QDBusConnection bus_;
};

}  // namespace ov::testing
