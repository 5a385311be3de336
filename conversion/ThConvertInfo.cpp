/*
 * Holds the job list that a conversion run works through, finding the next job by scanning
 * statuses from the front, so list order is conversion order and a status change alone moves a job
 * along.
 */
#include "conversion/ThConvertInfo.h"

#include "conversion/ConvertCommand.h"

QString StatusToText(TConvertStatus status) {
    switch (status) {
        case csWait:
            return QStringLiteral("変換待ち");
        case csConverting:
            return QStringLiteral("変換中");
        case csConverted:
            return QStringLiteral("変換完了");
        case csFailed:
            return QStringLiteral("変換失敗");
        case csSkipped:
            return QStringLiteral("変換せず");
    }
    return QString();
}

QString ThConvertInfoObject::Reason() const {
    if (Status != csFailed && Status != csSkipped) return QString();
    return ConverterLines.join(QLatin1Char('\n'));
}

int ThConvertInfoObjectList::AddInfo(std::unique_ptr<ThConvertInfoObject> info) {
    // Converting to shared_ptr here is what makes shared_from_this() usable on the entry, which a
    // starting job needs.
    Items.push_back(std::move(info));
    return Count() - 1;
}

void ThConvertInfoObjectList::DeleteInfo(int index) {
    // The index must be in range; later jobs move down one, so loops that delete run from the end.
    Items.erase(Items.begin() + index);
}

void ThConvertInfoObjectList::DeleteInfos(const std::vector<bool>& remove) {
    size_t kept = 0;
    // A job past the end of the flags stays: A B C D with {true, false, true} leaves B D. Before
    // the first removal each entry moves onto itself, which shared_ptr allows.
    for (size_t i = 0; i < Items.size(); ++i)
        if (i >= remove.size() || !remove[i]) Items[kept++] = std::move(Items[i]);
    Items.resize(kept);
}

ThConvertInfoObject* ThConvertInfoObjectList::GetWaitInfo() const {
    for (const auto& item : Items)
        if (item->Status == csWait) return item.get();
    return nullptr;
}

ThConvertInfoObject* ThConvertInfoObjectList::GetConvertingInfo() const {
    for (const auto& item : Items)
        if (item->Status == csConverting) return item.get();
    return nullptr;
}

QStringList ThConvertInfoObjectList::GetConvertOption(const QString& source,
                                                      const QString& output) const {
    return BuildConvertArguments(ConvertQuality, source, output);
}

void ThConvertInfoObjectList::AddConvertFile(const QString& path) {
    auto info = std::make_unique<ThConvertInfoObject>();
    info->FileName = path;
    info->Status = csWait;
    AddInfo(std::move(info));
}
