/*
 * Gives the web service tests a local server, a network manager and clients joined to both. A test
 * scripts an answer, awaits a client's call, then reads the server's log or unpacks the error. The
 * application object has to exist before the server and the manager, so the order of the fixture's
 * members matters. The printers at the end make failed comparisons readable.
 */
#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <qcoro/qcorotask.h>

#include "services/web/remote_api.hpp"
#include "testing/web_fixture/web_fixture.hpp"
#include "tests/kit/support/qstring_printer.hpp"
#include "tests/support/await_task.hpp"

namespace ov::services {

using ov::testing::await;

// The one application object the process's event loops need.
inline QCoreApplication& qtApplication() {
    // Widget tests make their QApplication first.
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_services_web";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// A client of a fresh web fixture, with short time-outs.
class WebFixtureTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds short_timeout{1000};

    // A fatal failure here makes GoogleTest skip the test's body.
    void SetUp() override { ASSERT_TRUE(web.listening()); }

    // An empty base means the fixture's own address.
    RemoteAPI client(std::optional<QString> token = std::nullopt, QUrl base = {}) {
        return RemoteAPI(network, base.isEmpty() ? web.baseUrl() : base, std::move(token),
                         {.request = short_timeout, .signIn = short_timeout});
    }

    // Answers the route with this status and body, once.
    void answer(const char* method, const char* route, int status, QByteArray body = {},
                testing::HeaderList headers = {}) {
        // ASSERT_TRUE leaves only this helper; the calling test is marked failed but goes on.
        ASSERT_TRUE(web.script(method, QString::fromLatin1(route),
                               {.status = status, .body = std::move(body), .headers = std::move(headers)}));
    }

    // With no such request the test fails but continues on an empty one.
    testing::LoggedRequest last(const char* route) const {
        const auto request = web.lastRequest(QString::fromLatin1(route));
        EXPECT_TRUE(request.has_value()) << "no request on " << route;
        return request.value_or(testing::LoggedRequest{});
    }

    // First: everything below needs the application object.
    QCoreApplication& application = qtApplication();
    // Members are destroyed in reverse, so the manager goes before the server.
    testing::WebFixture web;
    QNetworkAccessManager network;
};

// The reference points into the error, which must outlive it; the static fallback keeps it valid
// for other kinds of error.
inline const Failure& failureOf(const ApiError& error) {
    static const Failure none{};
    const Failure* failure = std::get_if<Failure>(&error);
    EXPECT_NE(failure, nullptr) << "the error is not a Failure";
    return failure ? *failure : none;
}

}  // namespace ov::services

// Global like QByteArray itself, so that GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace ov::services {

// Prints the parts in the order the tests' expected values list them.
inline void PrintTo(const Failure& failure, std::ostream* out) {
    *out << "{" << failure.status << ", " << failure.code.toStdString() << ", "
         << failure.message.toStdString() << "}";
}

}  // namespace ov::services
