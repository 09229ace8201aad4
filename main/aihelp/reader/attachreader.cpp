// kelvrin-attachtext KIND PATH: the text of one attached PDF (KIND "pdf") or picture (KIND
// "image"), written to standard output as UTF-8. Exit 0 when the file was read (the text may be
// empty), 1 when it could not be, 2 for other arguments.
//
// A PDF whose streams inflate to hundreds of megabytes, or a page that lists one of them many
// times, keeps poppler busy for minutes and takes as much memory as it likes; a large screenshot
// does much the same to the recogniser, and neither can be stopped from outside while it works.
// So every such file is read here, in a process of its own that first limits its own memory and
// processor time: a file that needs more ends this process, and the page ends it at once when the
// attachment is removed. The program itself never holds what the file costs.
#include "aihelp/aigate.h"
#include "aihelp/attachtext.h"
#include "platform/readfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int maxPdfPages = 10;
const char* const tessdataDir = "/usr/share/tesseract-ocr/5/tessdata";

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    ::setrlimit(resource, &value);
}

void limitSelf(rlim_t seconds) {
    limit(RLIMIT_DATA, kv::attachReaderMemoryBytes, kv::attachReaderMemoryBytes);
    // SIGXCPU at the limit, SIGKILL a second later should that be caught; no core file either way.
    // It matters when the program is gone: while it waits, its own timer comes first.
    limit(RLIMIT_CPU, seconds, seconds + 1);
    limit(RLIMIT_CORE, 0, 0);
}

void dropPopplerMessage(const std::string&, void*) {}

std::optional<QString> pdfText(const QByteArray& data) {
    // A damaged file is an ordinary case here, not something to print.
    poppler::set_debug_error_function(dropPopplerMessage, nullptr);
    std::vector<char> bytes(data.cbegin(), data.cend());
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes));
    if (!doc || doc->is_locked()) return std::nullopt;
    QString text;
    const int pages = qMin(doc->pages(), maxPdfPages);
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (page) {
            const poppler::byte_array utf8 = page->text().to_utf8();
            text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        text += QLatin1Char('\n');
        // The page that passes what a question can carry stays whole (the request cuts it); no
        // page after it is read.
        if (kv::graphemeCount(text) > kv::AIGate::maxExtractedChars) break;
    }
    return text;
}

std::optional<QString> imageText(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header; a picture too big to hold is refused before decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kv::maxImageSide || size.height() > kv::maxImageSide ||
        qint64(size.width()) * size.height() > kv::maxImagePixels)
        return std::nullopt;
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGB888);

    tesseract::TessBaseAPI api;
    const bool haveDir = QFileInfo(QString::fromLatin1(tessdataDir)).isDir();
    if (api.Init(haveDir ? tessdataDir : nullptr, "kor+eng", tesseract::OEM_DEFAULT) != 0) return QString();
    api.SetVariable("debug_file", "/dev/null"); // its progress notes are not ours to print
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    // A failed recognition simply gives no lines.
    if (api.Recognize(nullptr) != 0) return QString();
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!line) continue;
            const QString text = QString::fromUtf8(line.get()).trimmed();
            if (!text.isEmpty()) lines << text;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool pdf = std::strcmp(argv[1], "pdf") == 0;
    if (!pdf && std::strcmp(argv[1], "image") != 0) return 2;
    // The recogniser's worker threads, which OpenMP sets up as the library loads, spin and triple
    // the processor time without making it faster: one thread, set before this program starts
    // again.
    const char* threads = std::getenv("OMP_THREAD_LIMIT");
    if (!pdf && (!threads || std::strcmp(threads, "1") != 0)) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        char self[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) return 1;
        self[length] = '\0';
        ::execv(self, argv);
        return 1;
    }
    limitSelf(pdf ? kv::pdfReaderSeconds : kv::imageReaderSeconds);
    // Opened here once more, with the same checks: a FIFO or a device in its place never holds us.
    const std::optional<QByteArray> data =
        kv::platform::readRegularFile(QFile::decodeName(argv[2]), kv::AIGate::maxFileBytes);
    if (!data) return 1;
    std::optional<QString> text;
    try {
        text = pdf ? pdfText(*data) : imageText(*data);
    } catch (const std::bad_alloc&) {
        return 1; // past the memory limit
    }
    if (!text) return 1;
    const QByteArray utf8 = kv::firstGraphemes(*text, kv::maxAttachTextChars).toUtf8();
    if (std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout) != size_t(utf8.size())) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
