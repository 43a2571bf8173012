#pragma once

#include <QStringList>

#include <vector>

#include "bindings/records.hpp"

namespace ov::app {

// What demo mode shows of the host's shared folder: a few files and folders
// at its top and in some folders below it, dated a while before now; an
// empty list for any other path.
std::vector<bindings::RemoteEntry> demoListing(const QStringList& path);

}  // namespace ov::app
