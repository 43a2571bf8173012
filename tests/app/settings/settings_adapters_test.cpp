// The adapters over observable models, with a model shaped as the host
// controller and the application model are.

#include "app/settings/settings_adapters.hpp"

#include <gtest/gtest.h>

#include "app/core/property.hpp"

namespace ov::app {
namespace {

// The adapters are templates over the model's type, so this class derives from QObject alone and
// offers getters, setters and change signals instead of implementing an interface. Q_OBJECT in a
// .cpp file needs the moc include at the end of the file; without it the signals have no
// definition to link to.
class ObservableModel : public QObject {
    Q_OBJECT

public:
    bool allowControl() const { return allowControl_; }
    void setAllowControl(bool on) {
        updateProperty(this, &ObservableModel::allowControlChanged, allowControl_, on);
    }
    bool receiveFiles() const { return receiveFiles_; }
    void setReceiveFiles(bool on) {
        updateProperty(this, &ObservableModel::receiveFilesChanged, receiveFiles_, on);
    }
    bool allowAudio() const { return allowAudio_; }
    void setAllowAudio(bool on) {
        updateProperty(this, &ObservableModel::allowAudioChanged, allowAudio_, on);
    }
    bool shareFiles() const { return shareFiles_; }
    void setShareFiles(bool on) {
        updateProperty(this, &ObservableModel::shareFilesChanged, shareFiles_, on);
    }
    // A constant without setter or signal: the adapter passes the folder on for reading only.
    QString filesFolder() const { return QStringLiteral("/home/ana/Descargas/Orvane"); }
    qint64 bitrate() const { return bitrate_; }
    void setBitrate(qint64 value) { updateProperty(this, &ObservableModel::bitrateChanged, bitrate_, value); }
    QString server() const { return server_; }
    void setServer(const QString& value) {
        updateProperty(this, &ObservableModel::serverChanged, server_, value);
    }

signals:
    void allowControlChanged();
    void receiveFilesChanged();
    void allowAudioChanged();
    void shareFilesChanged();
    void bitrateChanged();
    void serverChanged();

private:
    // All four switches start on and the bitrate at 12,000,000, so the values the first test
    // writes (off, and 25,000,000) are real changes.
    bool allowControl_ = true, receiveFiles_ = true, allowAudio_ = true, shareFiles_ = true;
    qint64 bitrate_ = 12'000'000;
    QString server_;
};

TEST(SettingsAdaptersTest, EveryHostSettingIsReadWrittenAndObserved) {
    ObservableModel model;
    HostSettingsOf<ObservableModel> host(&model);
    // Declared outside the inner block because the callback holds a reference to it and the count
    // is read again after the context has died.
    int changes = 0;
    {
        // The observation lasts as long as this object, which the closing brace destroys while
        // model and adapter live on.
        QObject context;
        host.observe(&context, [&changes] { ++changes; });
        host.setAllowControl(false);
        host.setReceiveFiles(false);
        host.setAllowAudio(false);
        host.setShareFiles(false);
        host.setBitrate(25'000'000);
        // One call for each of the five writes: a setting that was not observed would leave 4, one
        // observed twice would give 6.
        EXPECT_EQ(changes, 5);
        EXPECT_FALSE(model.allowControl() || model.receiveFiles() || model.allowAudio() ||
                     model.shareFiles());
        EXPECT_FALSE(host.allowControl() || host.receiveFiles() || host.allowAudio() || host.shareFiles());
        EXPECT_EQ(host.bitrate(), 25'000'000);
        // There is nothing to write here, so the adapter is compared with the model itself.
        EXPECT_EQ(host.filesFolder(), model.filesFolder());
    }
    // Control was switched off above, so this is a change from false to true that would be
    // reported to a living observer.
    model.setAllowControl(true);  // the context is gone: nobody is called
    EXPECT_EQ(changes, 5);
}

TEST(SettingsAdaptersTest, TheServerAddressIsReadWrittenAndObserved) {
    ObservableModel model;
    ServerSettingOf<ObservableModel> server(&model);
    QObject context;
    int changes = 0;
    server.observe(&context, [&changes] { ++changes; });
    // The model's address starts empty, so this one write is one change and the count must be
    // exactly 1.
    server.setServer(QStringLiteral("https://orvane.example"));
    EXPECT_EQ(model.server(), QStringLiteral("https://orvane.example"));
    EXPECT_EQ(server.server(), QStringLiteral("https://orvane.example"));
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace ov::app

#include "settings_adapters_test.moc"
