#include "data/FileAccess.h"

#include <QFile>

namespace {
FileOpenRefusal& refusal()
{
    static FileOpenRefusal hook;
    return hook;
}
} // namespace

bool openTableDevice(QFile& file, QIODevice::OpenMode mode, QString* error)
{
    if (refusal()) {
        const QString reason = refusal()(file.fileName(), mode);
        if (!reason.isEmpty()) {
            *error = reason;
            return false;
        }
    }
    if (file.open(mode))
        return true;
    *error = file.errorString();
    return false;
}

FileOpenRefusal setFileOpenRefusal(FileOpenRefusal hook)
{
    FileOpenRefusal previous = std::move(refusal());
    refusal() = std::move(hook);
    return previous;
}
