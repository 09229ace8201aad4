#pragma once
// Text read on this machine from an attached file: a UTF-8 text file, the text layer of a PDF, or
// the text recognised in a screenshot. Only that text travels with a question; the file never does.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// The file's text, or nothing when it is not a regular file, larger than AIGate::maxFileBytes, of a
// kind that cannot be read, or unreadable. Blocks while a PDF is read or an image recognised: call
// it off the main thread.
std::optional<QString> readAttachmentText(const QString& path);

// The file name extensions that can be read, lowercased; the picker offers exactly these.
QStringList attachmentSuffixes();
// The picker's name filter for them.
QString attachmentNameFilter();

// Images larger than this are refused before they are decoded.
inline constexpr int maxImageSide = 16384;
inline constexpr qint64 maxImagePixels = 50'000'000;

// The outcome of one pick: for each file read, its name and text (nothing when it failed), in the
// order chosen, and whether the pick ran into the attachment limit.
struct AttachPick {
    struct File {
        QString name;
        std::optional<QString> text;
    };
    QList<File> files;
    bool limitReached = false;
};
// Reads the chosen files in order while there is room next to the `attached` files already held:
// a file that gives no text takes no room, and the files after the limit are not read.
AttachPick readAttachments(const QStringList& paths, int attached);

} // namespace kv
