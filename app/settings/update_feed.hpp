#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/settings/release_order.hpp"
#include "services/web/expected.hpp"

namespace ov::app {

// A newer version as the feed announces it.
struct UpdateOffer {
    Release release;
    // The page the user downloads it from (https).
    QUrl page;
    // What changed, plain text; may be empty.
    QString notes;

    bool operator==(const UpdateOffer&) const = default;
};

// Longest feed document accepted, and longest release notes kept.
inline constexpr qsizetype kMaxFeedBytes = 64 * 1024;
inline constexpr qsizetype kMaxNotesChars = 2000;

// The public key the feed of released versions is signed with (Ed25519, 32
// bytes in standard Base64). It is part of the program: nothing the user
// stores can replace it.
inline constexpr auto kBuiltInUpdateKey = "zG1myPoY9YRUdmiZJrgGhwEvphJ2nCZBvof5bvX2BK4=";
QByteArray builtInUpdateKey();

// Reads a feed document: a JSON object whose "announcement" is the Base64 of
// a JSON object {"version", "build", "page", "notes"} and whose "signature"
// is the Base64 Ed25519 signature of those announcement bytes. Nothing of
// the announcement is read before its signature is found valid for
// `publicKey`. The error is a description for the user.
services::Expected<UpdateOffer, QString> readSignedFeed(const QByteArray& document,
                                                        const QByteArray& publicKey);

}  // namespace ov::app
