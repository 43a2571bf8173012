// Which element the file status area shows, and when it takes clicks.
#include <gtest/gtest.h>

#include "app/session_window/file_status.hpp"

namespace ov::app {
namespace {

using Element = FileStatusElement;

// The samples the table below combines. The numbers are index, count, sent and total, so the
// download is the second of three with its total still unknown.
const FileTransfer upload{QStringLiteral("informe.pdf"), 0, 1, 10, 100};
const FileTransfer download{QStringLiteral("fotos.zip"), 1, 3, 0, 0};
const FileNotice notice{QStringLiteral("Enviado a Descargas › Orvane del otro equipo"), false};
const DownloadNotice downloadNotice{
    QStringLiteral("«fotos.zip» descargado en Descargas › Orvane"), false, {}};

// One combination of what may be going on, with the element and the click behaviour it must give.
// The status lists the upload, the download, the upload's notice, the download's notice and
// whether the file browser is open.
struct RuleCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters
    // and digits.
    const char* name;
    FileStatus status;
    Element element;
    bool takesClicks;
};

class FileStatusRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FileStatusRule, ShowsTheFirstElementThatApplies) {
    const RuleCase& row = GetParam();
    EXPECT_EQ(fileStatusElement(row.status), row.element);
    EXPECT_EQ(row.status.takesClicks(), row.takesClicks);
}

// The order is upload progress, download progress, upload notice, download notice; an open browser
// removes both download elements. So a running download beats an upload notice, but with the
// browser open the notice shows. Clicks do not follow from the element alone: an upload notice
// lets them through, unless a download notice waits behind it and the browser is closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileStatusRule,
    ::testing::Values(
        RuleCase{"Nothing", {}, Element::none, false},
        RuleCase{"Upload", {upload, {}, {}, {}, false}, Element::uploadProgress, true},
        RuleCase{"UploadHidesDownload",
                 {upload, download, {}, downloadNotice, false},
                 Element::uploadProgress,
                 true},
        RuleCase{
            "UploadShownWithTheBrowserOpen", {upload, download, {}, {}, true}, Element::uploadProgress, true},
        RuleCase{"Download", {{}, download, notice, {}, false}, Element::downloadProgress, true},
        RuleCase{"DownloadLeftToTheOpenBrowser", {{}, download, {}, {}, true}, Element::none, false},
        RuleCase{"UploadNoticeLetsClicksThrough", {{}, {}, notice, {}, false}, Element::fileNotice, false},
        RuleCase{"UploadNoticeHidesDownloadNotice",
                 {{}, {}, notice, downloadNotice, false},
                 Element::fileNotice,
                 true},
        RuleCase{"UploadNoticeWithTheBrowserOpen",
                 {{}, download, notice, downloadNotice, true},
                 Element::fileNotice,
                 false},
        RuleCase{"DownloadNotice", {{}, {}, {}, downloadNotice, false}, Element::downloadNotice, true},
        RuleCase{
            "DownloadNoticeLeftToTheOpenBrowser", {{}, {}, {}, downloadNotice, true}, Element::none, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
