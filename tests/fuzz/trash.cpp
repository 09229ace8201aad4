// The record of the other file systems' trash folders, read back as the Trash's folder list:
// the home Trash first, and only real folders of ours after it.
#include "fuzzsupport.h"

#include "platform/trash.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString recordFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString home = kf::temporaryHome();
    kv::platform::setTrashHome(home);
    recordFile = home + QStringLiteral("/trash-folders");
    kv::platform::setTrashRecordFile(recordFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile file(recordFile);
    kf::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the record written");
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const QList<kv::platform::TrashFolder> folders = kv::platform::trashFolders();
    kf::check(!folders.isEmpty() && folders.first().home, "the home Trash first");
    for (qsizetype i = 1; i < folders.size(); ++i) {
        struct stat st {};
        kf::check(!folders[i].home && ::lstat(QFile::encodeName(folders[i].path).constData(), &st) == 0 &&
                      S_ISDIR(st.st_mode) && st.st_uid == ::getuid(),
                  "only real folders of ours");
    }
    return 0;
}
