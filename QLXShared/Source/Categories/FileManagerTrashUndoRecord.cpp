#include "QLXShared/Source/Categories/FileManagerTrashUndoRecord.h"

namespace FileManagerNameForTempFile {

const QString kUndoItemsKey = QStringLiteral("items");
const QString kUndoHandlerKey = QStringLiteral("handler");

QVariantMap createUndoDictionary(const QVariantList &items, const TrashUndoHandler &handler)
{
    QVariantMap record {{kUndoItemsKey, items}};
    if (handler)
        record.insert(kUndoHandlerKey, QVariant::fromValue(handler));
    return record;
}

} // namespace FileManagerNameForTempFile
