/*
 * Reads the host's stored settings into a plain struct; empty settings give all four permissions
 * as true.
 */
#include "app/host/stored_host_settings.hpp"

#include "app/core/settings_readers.hpp"
#include "kit/codec/host_rates.hpp"

namespace ov::app {

StoredHostSettings StoredHostSettings::read(const QSettings& settings) {
    StoredHostSettings read;
    read.allowControl = readBool(settings, QLatin1String(host_keys::allowControl), true);
    read.receiveFiles = readBool(settings, QLatin1String(host_keys::receiveFiles), true);
    read.shareFiles = readBool(settings, QLatin1String(host_keys::shareFiles), true);
    read.allowAudio = readBool(settings, QLatin1String(host_keys::allowAudio), true);
    // The default passes through the rounding too, so the result is the rate nearestHostRate()
    // picks, not necessarily the number stored.
    read.bitrate =
        kit::nearestHostRate(readInteger(settings, QLatin1String(host_keys::bitrate), defaultBitrate));
    return read;
}

}  // namespace ov::app
