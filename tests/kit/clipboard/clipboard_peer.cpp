// Another program on the same X display, for the clipboard tests: it copies
// what it is told and reads the clipboard back. Commands come on standard
// input, answers go to standard output, one line each; a text follows its
// line as that many bytes of UTF-8. Its first line, "ready", says that it
// is on the display.
//   copy <bytes>\n<text>  puts the text on the clipboard      -> "done"
//   image\n               puts a small image on the clipboard -> "done"
//   read\n                reads the clipboard -> "text <bytes>\n<text>" or "none"
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>

#include <cstdio>

namespace {

void answer(const QByteArray& line, const QByteArray& payload = {}) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fwrite(payload.constData(), 1, static_cast<std::size_t>(payload.size()), stdout);
    std::fflush(stdout);
}

class Peer {
public:
    explicit Peer(QClipboard& clipboard) : clipboard_(clipboard) {}

    // Takes what has arrived and runs every complete command in it.
    void receive(const QByteArray& bytes) {
        pending_ += bytes;
        while (runOne()) {
        }
    }

private:
    bool runOne() {
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) return false;
        const QByteArray line = pending_.left(end);
        if (line.startsWith("copy ")) {
            const qsizetype size = line.mid(5).toLongLong();
            if (pending_.size() < end + 1 + size) return false;
            clipboard_.setText(QString::fromUtf8(pending_.mid(end + 1, size)), QClipboard::Clipboard);
            pending_.remove(0, end + 1 + size);
            answer("done");
            return true;
        }
        pending_.remove(0, end + 1);
        if (line == "image") {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            clipboard_.setImage(image, QClipboard::Clipboard);
            answer("done");
        } else if (line == "read") {
            const QMimeData* data = clipboard_.mimeData(QClipboard::Clipboard);
            if (data != nullptr && data->hasText()) {
                const QByteArray text = data->text().toUtf8();
                answer("text " + QByteArray::number(text.size()), text);
            } else {
                answer("none");
            }
        }
        return true;
    }

    QClipboard& clipboard_;
    QByteArray pending_;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    Peer peer(*QGuiApplication::clipboard());
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&peer] {
        char buffer[65536];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            QCoreApplication::quit();  // the test has gone
            return;
        }
        peer.receive(QByteArray(buffer, static_cast<qsizetype>(n)));
    });
    answer("ready");
    return QGuiApplication::exec();
}
